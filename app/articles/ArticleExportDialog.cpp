/*
 * Builds a small form dialog around one Json object, form_, from which its whole look is derived.
 * The callback of a format button or tick box changes form_ and then calls render(), which pushes
 * the values back into the controls; submitting reads form_ and not the widgets. The constructor
 * loads form_ before it builds anything and calls render() once at the end, since render() uses
 * the widgets without null checks. Submitting stores form_ and finishes with it, while cancelling
 * finishes with nothing and leaves the stored form as it was.
 */
#include "articles/ArticleExportDialog.h"

#include "articles/ChoiceButton.h"
#include "core/AppGlobals.h"
#include "core/Preferences.h"
#include "ui/DialogFrame.h"
#include "ui/DialogRows.h"
#include "ui/FormCheckbox.h"
#include "ui/Layouts.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kArticleExportWidth = 400;
constexpr int kTxtHeight = 180;
constexpr int kExcelHeight = 120;
constexpr int kArticleExportLabelWidth = 50;
constexpr int kRowGap = 12;  // between the form rows
constexpr int kTickGap = 12; // between the ticks of a row
const char* const kPreference = "article_export_form";

// An entry that yields no text is read as "", so it matches none of the field keys and the search
// simply goes on.
bool holds(const Json& list, const QString& key)
{
    for (const Json& v : json::asList(list))
        if (json::q(json::toText(v).value_or("")) == key)
            return true;
    return false;
}

} // namespace

Json ArticleExportDialog::initialForm()
{
    return Json{{"ext", "txt"},
                {"field", Json::array({"title", "keywords", "description", "content"})},
                {"clear_html", false},
                {"prefix", true}};
}

// Only the outer shape is tested: a stored object that lacks some keys is used as it is and not
// merged with initialForm(). Without a preferences object the dialog still works, from the initial
// form.
Json ArticleExportDialog::loadArticleExportForm()
{
    Preferences* prefs = AppGlobals::appPreferences;
    if (!prefs)
        return initialForm();
    // A damaged or foreign value counts as none.
    const Json stored = prefs->getJson(QString::fromLatin1(kPreference), Json());
    return stored.is_object() ? stored : initialForm();
}

ArticleExportDialog::ArticleExportDialog(QWidget* parent)
    : SimpleDialog(QStringLiteral("导出文章"), parent)
    , form_(loadArticleExportForm())
{
    setObjectName(QStringLiteral("articleExportDialog"));
    styleDialogSheet(this);
    // The callbacks hold this guarded pointer instead of a bare this; it turns null once the
    // dialog is destroyed, and they then do nothing.
    QPointer<ArticleExportDialog> self(this);

    body_ = new QWidget;
    body_->setFixedWidth(kArticleExportWidth);
    QVBoxLayout* col = lay::column(body_, kRowGap);

    // The returned callback keeps only the pointer ext, so callers must pass a string literal,
    // which lives as long as the program.
    auto choose = [self](const char* ext) {
        return [self, ext] {
            if (self) {
                self->form_["ext"] = ext;
                self->render();
            }
        };
    };
    txt_ = buildChoiceButton(QStringLiteral("TXT"), false, choose("txt"));
    txt_->setObjectName(QStringLiteral("txtChoice"));
    excel_ = buildChoiceButton(QStringLiteral("EXCEL"), false, choose("excel"));
    excel_->setObjectName(QStringLiteral("excelChoice"));
    auto* formats = new QWidget;
    QHBoxLayout* fl = lay::row(formats, st::gapItem);
    fl->addWidget(txt_);
    fl->addWidget(excel_);
    fl->addStretch(1);
    col->addWidget(formRow(QStringLiteral("格式"), formats, kArticleExportLabelWidth));

    auto* fields = new QWidget;
    QHBoxLayout* fr = lay::row(fields, kTickGap);
    const QList<QPair<QString, QString>> names{{"title", QStringLiteral("标题")},
                                              {"keywords", QStringLiteral("关键词")},
                                              {"description", QStringLiteral("摘要")},
                                              {"content", QStringLiteral("内容")}};
    for (const auto& [key, label] : names) {
        // key = key gives the callback its own copy, because names ends with the constructor. The
        // new tick value is ignored: toggleField() works out the change from form_ alone.
        auto* box = new FormCheckbox({.label = buildBoldText(label), .onChange = [self, key = key](bool) {
                                          if (self)
                                              self->toggleField(key);
                                      }});
        box->setObjectName(QStringLiteral("field_") + key);
        fieldBoxes_ << qMakePair(key, box);
        fr->addWidget(box);
    }
    fr->addStretch(1);
    fieldRow_ = formRow(QStringLiteral("字段"), fields, kArticleExportLabelWidth);
    col->addWidget(fieldRow_);

    auto* others = new QWidget;
    QHBoxLayout* orow = lay::row(others, kTickGap);
    // The key is kept as a bare pointer here too, so it has to be a string literal.
    auto flag = [self](const char* key) {
        return [self, key](bool v) {
            if (self) {
                self->form_[key] = v;
                self->render();
            }
        };
    };
    prefix_ = new FormCheckbox({.label = buildBoldText(QStringLiteral("增加前缀")), .onChange = flag("prefix")});
    prefix_->setObjectName(QStringLiteral("prefixBox"));
    clearHtml_ = new FormCheckbox({.label = buildBoldText(QStringLiteral("清除html标签")), .onChange = flag("clear_html")});
    clearHtml_->setObjectName(QStringLiteral("clearHtmlBox"));
    orow->addWidget(prefix_);
    orow->addWidget(clearHtml_);
    orow->addStretch(1);
    col->addWidget(formRow(QStringLiteral("其他"), others, kArticleExportLabelWidth));
    col->addStretch(1);

    QPushButton* cancel = buildSecondaryButton(QStringLiteral("取消"), [self] {
        if (self && !self->isFinished())
            self->finish(std::nullopt);
    });
    cancel->setObjectName(QStringLiteral("cancelButton"));
    submit_ = buildSubmitButton(QStringLiteral("提交"), [self] {
        if (self)
            self->submitArticleExport();
    });
    addButtonRow(col, {cancel, submit_});
    contentLayout()->addWidget(body_);
    render();
}

FormCheckbox* ArticleExportDialog::fieldBox(const QString& key) const
{
    for (const auto& [k, box] : fieldBoxes_)
        if (k == key)
            return box;
    return nullptr;
}

// Rebuilds the list without key and appends key if it was not there. A field ticked again
// therefore moves to the end: from title, keywords, description, content, unticking and reticking
// keywords gives title, description, content, keywords. Unticking drops every copy of the key.
void ArticleExportDialog::toggleField(const QString& key)
{
    Json now = Json::array();
    bool had = false;
    for (const Json& v : listOf(form_, "field")) {
        if (json::q(json::toText(v).value_or("")) == key)
            had = true;
        else
            now.push_back(v);
    }
    if (!had)
        now.push_back(json::s(key));
    form_["field"] = now;
    render();
}

void ArticleExportDialog::submitArticleExport()
{
    if (isFinished())
        return;
    // The form is stored before the dialog finishes, and a missing preferences object only skips
    // the storing; the caller still gets the form.
    if (Preferences* prefs = AppGlobals::appPreferences)
        prefs->setJson(QString::fromLatin1(kPreference), form_);
    finish(form_);
}

void ArticleExportDialog::render()
{
    // Any value other than "excel", an unknown one included, is shown as TXT.
    const bool excel = textOf(form_, "ext") == "excel";
    setChosenLook(txt_, !excel);
    setChosenLook(excel_, excel);
    // Hiding changes nothing in form_: the ticks come back when the user returns to TXT, and a
    // form submitted as excel still carries "field" and "prefix".
    fieldRow_->setVisible(!excel);
    prefix_->setVisible(!excel);
    for (const auto& [key, box] : fieldBoxes_)
        box->setValue(holds(listOf(form_, "field"), key));
    prefix_->setValue(boolOf(form_, "prefix"));
    clearHtml_->setValue(boolOf(form_, "clear_html"));
    // The fixed height follows the visible rows: 180 with the field row, 120 once it is hidden.
    body_->setFixedHeight(excel ? kExcelHeight : kTxtHeight);
}

QCoro::Task<std::optional<Json>> showArticleExportDialog(QWidget* owner)
{
    co_return co_await dialogs::showSheet(new ArticleExportDialog, owner);
}
