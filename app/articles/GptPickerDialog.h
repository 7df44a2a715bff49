#pragma once
// "选择GPT": picks the text-generation account an article action uses. Preselects the last usable choice
// ("text_select_gpt", {"id", "name"} only) and repairs an unusable account through the account dialog on the spot.
#include "ui/DialogFrame.h"

#include <optional>
#include <qcoro/qcorotask.h>

class FormDropdown;
class QPushButton;

class GptPickerDialog : public SimpleDialog {
    Q_OBJECT
public:
    struct State {
        Json form = Json{{"api_id", 0}};
        Json options = Json::array(); // the placeholder, then the accounts with their label in "title"
    };

    explicit GptPickerDialog(QWidget* parent = nullptr);
    const State& state() const { return state_; }
    FormDropdown* dropdown() const { return dropdown_; }
    QPushButton* submitButton() const { return submit_; }

    QCoro::Task<> chooseAccount(QString value);

private:
    QCoro::Task<> load();
    void render();
    void submit();

    State state_;
    FormDropdown* dropdown_ = nullptr;
    QPushButton* submit_ = nullptr;
};

// {"api_id": id} with an id above 0, or nothing when closed.
QCoro::Task<std::optional<Json>> showGptPickerDialog(QWidget* owner);
