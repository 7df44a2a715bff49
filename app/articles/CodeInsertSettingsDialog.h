#pragma once
// "插入代码": the code groups to draw codes from, one code every so many characters, at most so many per article.
// Every opening starts from no group, 100 and 1; nothing is remembered.
#include "ui/DialogFrame.h"

#include <optional>
#include <qcoro/qcorotask.h>

class Form;
class FormNumberField;
class QPushButton;
class TextView;
class TileGrid;

class CodeInsertSettingsDialog : public SimpleDialog {
    Q_OBJECT
public:
    struct State {
        Json settings = Json{{"group_ids", Json::array()}, {"every", 100}, {"max", 1}};
        Json groups = Json::array();
    };

    explicit CodeInsertSettingsDialog(QWidget* parent = nullptr);
    const State& state() const { return state_; }
    QList<QWidget*> groupTiles() const;
    FormNumberField* everyField() const { return every_; }
    FormNumberField* maxField() const { return max_; }
    QPushButton* submitButton() const { return submit_; }

    void toggleGroup(std::int64_t id, std::optional<bool> ticked = std::nullopt);

private:
    QCoro::Task<> load();
    void render();
    void submit();

    State state_;
    Form* form_ = nullptr;
    QWidget* groupScroll_ = nullptr;
    TileGrid* tiles_ = nullptr;
    TextView* noGroups_ = nullptr;
    FormNumberField* every_ = nullptr;
    FormNumberField* max_ = nullptr;
    QPushButton* submit_ = nullptr;
};

// {"group_ids", "every", "max"} after "插入", or nothing when closed.
QCoro::Task<std::optional<Json>> showCodeInsertSettingsDialog(QWidget* owner);
