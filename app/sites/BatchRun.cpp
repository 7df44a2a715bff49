/*
 * Holds the shared parts of the batch pages: it turns the site list's route arguments into a
 * selection, builds the run button and question, and implements a multi-line script box that acts
 * as a form field. In the box, typing travels from the editor's textChanged signal to the onChange
 * callback and then to revalidation. Text set through setText changes the editor without reaching
 * either of them. The validator from scriptOptions is what check() runs.
 */
#include "sites/BatchRun.h"

#include "shell/Navigator.h"
#include "ui/ConfirmDialogs.h"
#include "ui/IconCatalog.h"
#include "ui/Layouts.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"
#include "ui/FormTextField.h"
#include "ui/Overlay.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace batchrun {

// Null or missing tap, gid, host_id and keyword are left out, while check_all and both id lists
// are written in every case. For example, {"gid": 3, "keyword": "shop"} gives gid 3 and keywords
// "shop", with no tap or host_id.
Json selectionArgs(const Json& routeArgs)
{
    Json a = Json::object();
    for (const char* key : {"tap", "gid", "host_id"})
        if (const Json* v = json::find(routeArgs, key); v && !v->is_null())
            a[key] = *v;
    if (const Json* k = json::find(routeArgs, "keyword"); k && !k->is_null())
        a["keywords"] = textOf(routeArgs, "keyword");
    a["check_all"] = boolOf(routeArgs, "check_all");
    a["check_ids"] = listOf(routeArgs, "check_ids");
    a["uncheck_ids"] = listOf(routeArgs, "uncheck_ids");
    return a;
}

// Unticked ids alone do not count as a selection.
bool hasSelection(const Json& routeArgs)
{
    return boolOf(routeArgs, "check_all") || !listOf(routeArgs, "check_ids").empty();
}

bool hasContent(const QString& text)
{
    for (const QChar c : text)
        if (!c.isSpace())
            return true;
    return false;
}

void openSiteListTasks(const Json& routeArgs)
{
    // This is a copy of the nested arguments in which only tap is overwritten, so the list's other
    // arguments survive the return.
    Json list = mapOf(routeArgs, "arg");
    list["tap"] = "task";
    if (Navigator* nav = Navigator::current())
        nav->pushAndClear(QStringLiteral("/site/web"), list);
}

QPushButton* buildRunButton(const QString& tooltip, std::function<void()> action)
{
    constexpr std::uint32_t runIcon = 0xE037;
    QPushButton* run = buildPrimaryButton(QStringLiteral("运行"), std::move(action));
    run->setIcon(icons::qicon(runIcon, 18, st::white));
    // Qt puts a button's icon at the leading edge, so the reversed direction moves it after the
    // label.
    run->setLayoutDirection(Qt::RightToLeft);
    run->setToolTip(tooltip);
    run->setProperty("role", QStringLiteral("run"));
    return run;
}

ConfirmDialogOptions runQuestion(const QString& warning)
{
    ConfirmDialogOptions o;
    o.title = QStringLiteral("运行脚本");
    o.message = warning;
    return o;
}

ScriptBoxOptions scriptOptions(const QString& hint, int lines, std::function<void(const QString&)> onChange)
{
    ScriptBoxOptions o;
    o.hint = hint;
    o.visibleLines = lines;
    o.validator = [](const QString& t) -> std::optional<QString> {
        if (!hasContent(t))
            return QStringLiteral("请输入执行脚本");
        return std::nullopt;
    };
    o.onChange = std::move(onChange);
    return o;
}

} // namespace batchrun

ScriptBox::ScriptBox(const ScriptBoxOptions& options, QWidget* parent)
    : FormField(parent)
    , options_(options)
{
    setObjectName(QStringLiteral("scriptBox"));
    QVBoxLayout* column = lay::column(this);
    edit_ = new QPlainTextEdit(this);
    edit_->setObjectName(QStringLiteral("scriptEdit"));
    edit_->setLineWrapMode(QPlainTextEdit::NoWrap);
    edit_->setPlaceholderText(options.hint);
    edit_->setTabChangesFocus(true);
    QFont f = edit_->font();
    f.setPixelSize(st::textBody);
    edit_->setFont(f);
    const QFontMetrics fm(f);
    const int tallest = fm.lineSpacing() * options.visibleLines + 34;
    // The height is a range only when fewestLines lies above 0 and below visibleLines, otherwise
    // it is fixed. With a line spacing of 20, 5 fewest and 20 visible lines, the box moves between
    // 134 and 434 pixels.
    if (options.fewestLines > 0 && options.fewestLines < options.visibleLines) {
        edit_->setMinimumHeight(fm.lineSpacing() * options.fewestLines + 34);
        edit_->setMaximumHeight(tallest);
        edit_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        setMaximumHeight(tallest);
    } else {
        edit_->setFixedHeight(tallest);
    }
    // The margin is a document change that reports itself as a text change; set before anyone listens.
    makeOutlined(edit_, QMargins(15, 15, 15, 15), 14);
    connect(edit_, &QPlainTextEdit::textChanged, this, [this] {
        if (programmatic_)
            return;
        if (options_.onChange)
            options_.onChange(text());
        revalidateAfterChange();
    });
    column->addWidget(edit_);
    watchFocus(edit_);
}

QString ScriptBox::text() const
{
    return edit_->toPlainText();
}

void ScriptBox::setText(const QString& text)
{
    // For identical text setPlainText would still drop the undo history and the cursor position.
    if (text == edit_->toPlainText())
        return;
    // setPlainText emits textChanged before it returns, so the flag has to be up around the call.
    programmatic_ = true;
    edit_->setPlainText(text);
    edit_->moveCursor(QTextCursor::Start); // the first lines of what the program gives show, not its end
    programmatic_ = false;
}

void ScriptBox::setHint(const QString& hint)
{
    edit_->setPlaceholderText(hint);
}

std::optional<QString> ScriptBox::check()
{
    return options_.validator ? options_.validator(text()) : std::nullopt;
}

void ScriptBox::showMessage(const QString& message)
{
    showInfoToast(message);
}

void ScriptBox::applyErrorLook(bool error)
{
    // A changed dynamic property does not restyle a widget by itself, hence the repolish.
    edit_->setProperty("error", error);
    repolish(edit_);
}
