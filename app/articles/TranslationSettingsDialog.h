#pragma once
// "翻译文章": the translation account and the source and target languages of a translation. Every choice is
// remembered at once ("api_name", "trans_from", "trans_to"); an unusable account is repaired through the account
// dialog first.
#include "ui/DialogFrame.h"

#include <optional>
#include <qcoro/qcorotask.h>

class FormDropdown;
class QHBoxLayout;
class QPushButton;

class TranslationSettingsDialog : public SimpleDialog {
    Q_OBJECT
public:
    struct State {
        Json form = Json{{"api_name", ""}, {"lan_from", ""}, {"lan_to", ""}};
        Json accounts = Json::array();
        Json fromLanguages = Json::array();
        Json toLanguages = Json::array();
        bool accountsLoaded = false; // the remembered name is checked against the accounts only once they came
    };

    explicit TranslationSettingsDialog(QWidget* parent = nullptr);
    const State& state() const { return state_; }
    QList<QPushButton*> accountButtons() const { return accountButtons_; }
    FormDropdown* fromDropdown() const { return from_; }
    FormDropdown* toDropdown() const { return to_; }
    QPushButton* submitButton() const { return submit_; }

    QCoro::Task<> chooseAccount(int position);

private:
    QCoro::Task<> load();
    void render();
    void dropUnusableChoice();
    void submit();

    State state_;
    QWidget* accountBox_ = nullptr;
    QHBoxLayout* accountRow_ = nullptr;
    QList<QPushButton*> accountButtons_;
    FormDropdown* from_ = nullptr;
    FormDropdown* to_ = nullptr;
    QPushButton* submit_ = nullptr;
};

// {"api_name", "lan_from", "lan_to"} after "翻译", or nothing when closed.
QCoro::Task<std::optional<Json>> showTranslationSettingsDialog(QWidget* owner);
