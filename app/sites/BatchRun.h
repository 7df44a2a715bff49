#pragma once
// What the batch SQL and TDK pages share: the site selection taken from their route arguments, the way back to
// the site list's task tab, and the script box (many lines, no wrapping, no line limit).
#include "core/Json.h"
#include "ui/Form.h"

#include <QString>

class QPlainTextEdit;

namespace batchrun {

// "tap", "gid", "host_id", "keywords" (the list's "keyword"), "check_all", "check_ids", "uncheck_ids" as the
// route arguments give them; missing ones are left to the wrappers' defaults.
Json selectionArgs(const Json& routeArgs);
// Whether the arguments name any site: "all" on, or ticked ids.
bool hasSelection(const Json& routeArgs);
// Whether the text holds anything but blanks and line breaks.
bool hasContent(const QString& text);
// The whole stack becomes the site list on its "task" tab, with the list's former arguments.
void openSiteListTasks(const Json& routeArgs);

} // namespace batchrun

struct ScriptBoxOptions;
class QPushButton;
struct ConfirmDialogOptions;

namespace batchrun {
// The header's "运行" button, its icon behind the label.
QPushButton* buildRunButton(const QString& tooltip, std::function<void()> action);
// The run question: its title and the warning.
ConfirmDialogOptions runQuestion(const QString& warning);
// A script box of so many lines that refuses a text of only blanks and line breaks.
ScriptBoxOptions scriptOptions(const QString& hint, int lines, std::function<void(const QString&)> onChange);
} // namespace batchrun

struct ScriptBoxOptions {
    QString hint;
    int visibleLines = 20;
    // When set, the box gives up lines to the room its page has, down to this many (visibleLines at most).
    int fewestLines = 0;
    TextValidator validator;
    std::function<void(const QString&)> onChange;
};

class ScriptBox : public FormField {
    Q_OBJECT
public:
    explicit ScriptBox(const ScriptBoxOptions& options, QWidget* parent = nullptr);
    QString text() const;
    // Puts a new text in as a program would, shown from its first line.
    void setText(const QString& text);
    void setHint(const QString& hint);
    QPlainTextEdit* textEdit() const { return edit_; }

protected:
    std::optional<QString> check() override;
    void showMessage(const QString& message) override;
    void applyErrorLook(bool error) override;

private:
    ScriptBoxOptions options_;
    QPlainTextEdit* edit_ = nullptr;
    bool programmatic_ = false;
};
