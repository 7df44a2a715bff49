/*
 * Builds the page on which one article is written or edited, and runs its actions: saving,
 * deleting, AI writing, extraction, insertion and translation. The working copy is state_.article:
 * the form fields write into it while the user types and again when they are validated, and
 * requests are built from it. Replies are put back into it, and render() then copies it to the
 * widgets. Most actions take the same path: a dialog for settings or consent, a request behind the
 * loading form, a state change, a redraw. Since the page can go away during an await, its
 * coroutines hold a QPointer to it.
 */
#include "articles/ArticleEditPage.h"

#include "articles/ArticleCategoryChips.h"
#include "articles/AiWritingSettingsDialog.h"
#include "articles/CategoryTreePickerDialog.h"
#include "articles/CodeInsertSettingsDialog.h"
#include "articles/GptPickerDialog.h"
#include "articles/ImageInsertSettingsDialog.h"
#include "articles/TranslationSettingsDialog.h"
#include "core/AiFileRpc.h"
#include "core/ArticleRpc.h"
#include "shell/Navigator.h"
#include "ui/ConfirmDialogs.h"
#include "ui/DialogRows.h"
#include "ui/FormCheckbox.h"
#include "ui/FormTextField.h"
#include "ui/FieldRoom.h"
#include "ui/Guard.h"
#include "ui/IconCatalog.h"
#include "ui/Layouts.h"
#include "ui/LoadingReply.h"
#include "ui/Overlay.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int kArticleEditLabelWidth = 50;
constexpr int kToolbarHeight = st::fieldToolbarHeight;
constexpr int kToolbarGap = 15;
constexpr int kContentLines = 14;
constexpr int kKeywordLines = 2;
constexpr int kDescriptionLines = 3;
constexpr int kFieldEndInset = 10;                   // the actions' distance from the field's right edge
constexpr QMargins kToolbarInsets{1, 1, 1, 0};       // inside the content field's border
constexpr int kToolbarLine = 1;                      // the line under the content's toolbar
constexpr QMargins kArticleEditBodyInsets{20, 10, 20, 20};

// A text action inside a field: accent-coloured, tappable, named for tests.
QWidget* fieldAction(const char* name, const QString& text, const QString& tooltip, std::function<void()> action)
{
    TextView* t = buildPlainText(text, {.color = st::indigo, .onTap = std::move(action), .maxLines = 1});
    t->setObjectName(QLatin1String(name));
    // Qt tooltips switch to rich text when the string looks like markup, so the text is escaped to
    // show literally.
    t->setToolTip(tooltip.toHtmlEscaped());
    t->setPadding(QMargins(4, 2, 4, 2));
    return t;
}

// The field with its actions laid over it: along the top (the content's toolbar, with a thin line under it) or
// at the right end.
QWidget* withActions(FormTextField* field, const QList<QWidget*>& actions, bool toolbar)
{
    auto* holder = new QWidget;
    QGridLayout* grid = lay::grid(holder);
    // Field and actions share cell (0, 0), which is what lays one over the other; the widget added
    // later is stacked on top, so the field has to go in first.
    grid->addWidget(field, 0, 0);
    auto* bar = new QWidget;
    QHBoxLayout* row = lay::row(bar, toolbar ? kToolbarGap : st::gapIcon);
    row->setContentsMargins(toolbar ? kFieldEndInset : 0, 0, kFieldEndInset, 0);
    // The toolbar spans the field's whole width, so the stretch pushes its actions to the right
    // end. The other form is right-aligned as a whole and needs none.
    if (toolbar)
        row->addStretch(1);
    for (QWidget* a : actions)
        row->addWidget(a);
    if (toolbar) {
        auto* top = new QWidget;
        QVBoxLayout* col = lay::column(top);
        col->setContentsMargins(kToolbarInsets);
        // Together with the top inset of 1, this puts the bar's lower edge exactly kToolbarHeight
        // below the top of the field. The dividing line follows under it.
        bar->setFixedHeight(kToolbarHeight - 1);
        col->addWidget(bar);
        auto* line = new QWidget;
        line->setFixedHeight(kToolbarLine);
        // A plain QWidget paints no background of its own; without this the palette colour set
        // below would not show and the line would be invisible.
        line->setAutoFillBackground(true);
        QPalette pal = line->palette();
        pal.setColor(QPalette::Window, st::divider);
        line->setPalette(pal);
        col->addWidget(line);
        // The alignment keeps the toolbar at its own height. Without it the overlay would fill the
        // cell and cover the text, taking the clicks meant for it.
        grid->addWidget(top, 0, 0, Qt::AlignTop);
    } else {
        // Aligned on both axes, the bar takes just its size hint, so the rest of the field stays
        // clickable.
        grid->addWidget(bar, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    }
    return holder;
}

// The inverse of splitKeywords() for display: ["a","b",""] becomes "a,b,", with the empty last
// entry kept as a trailing comma. An entry that has no text form shows as an empty one.
QString joinedKeywords(const Json& article)
{
    QStringList out;
    for (const Json& k : listOf(article, "keywords"))
        out << json::q(json::toText(k).value_or(""));
    return out.join(QLatin1Char(','));
}

// What goes to the backend: the keyword list without empty entries.
Json keywordsToSend(const Json& article)
{
    // Trimming serves the emptiness test alone; what is sent keeps its spaces. For example ["a",
    // "", " b"] becomes ["a", " b"].
    Json out = Json::array();
    for (const Json& k : listOf(article, "keywords"))
        if (auto t = json::toText(k); t && !QString::fromStdString(*t).trimmed().isEmpty())
            out.push_back(*t);
    return out;
}

// Works on a copy, so the editor's article keeps its id whatever becomes of the request. Saving
// article 12 as new sends id 0 with parent_id 12; a plain save sends the id unchanged.
Json articleToSave(const Json& article, bool asNew)
{
    Json copy = article;
    copy["keywords"] = keywordsToSend(article);
    if (asNew) {
        copy["parent_id"] = intOf(article, "id");
        copy["id"] = 0;
    }
    return copy;
}

// The builders from here on turn the article and a dialog's settings into request arguments. Their
// key names are the backend's and differ in places from those in the settings.
Json getArgs(std::int64_t id) { return Json{{"article_id", id}}; }
Json articleEditDeleteArgs(std::int64_t id) { return Json{{"check_ids", Json::array({id})}}; }
// Title, keyword and summary generation share these arguments: the chosen model and the content
// are all that is sent, so the other fields have no influence on the result.
Json takeArgs(std::int64_t apiId, const Json& article)
{
    return Json{{"api_id", apiId}, {"content", textOf(article, "content")}};
}
Json contentArgs(const Json& article) { return Json{{"content", textOf(article, "content")}}; }

// Sends the title and keywords but not the content, which is why writing can start from an empty
// content field.
Json writeArgs(const Json& settings, const Json& article)
{
    return Json{{"api_id", intOf(settings, "api_id")},
                {"title", textOf(article, "title")},
                {"keywords", keywordsToSend(article)},
                {"script", textOf(settings, "script")}};
}

// Without a setting, "every" falls back to 0 and "replace" to false. The code insertion below uses
// other fallbacks for its counts, so the two are not interchangeable.
Json imageArgs(const Json& settings, const Json& article)
{
    Json a{{"content", textOf(article, "content")}, {"keywords", keywordsToSend(article)}};
    a["album_ids"] = listOf(settings, "album_ids");
    a["every"] = intOf(settings, "every", 0);
    a["replace"] = boolOf(settings, "replace", false);
    a["align"] = textOf(settings, "align");
    return a;
}

// The settings name the groups "group_ids" while the request expects "gid_list". Without settings,
// "every" falls back to 100 and "max" to 1.
Json codeArgs(const Json& settings, const Json& article)
{
    return Json{{"content", textOf(article, "content")},
                {"gid_list", listOf(settings, "group_ids")},
                {"every", intOf(settings, "every", 100)},
                {"max", intOf(settings, "max", 1)}};
}

// Carries a single text; translateArticle() calls it once per field and once per keyword.
// "api_name", "lan_from" and "lan_to" from the settings are sent as "trans_name", "from" and "to".
Json transArgs(const Json& settings, const std::string& text)
{
    return Json{{"trans_name", textOf(settings, "api_name")},
                {"query", text},
                {"from", textOf(settings, "lan_from")},
                {"to", textOf(settings, "lan_to")}};
}

// Takes the reply's own "msg", with the fallback for a reply that has none. The fallback literals
// hold Chinese text, hence fromUtf8.
QString msgOf(const Json& reply, const char* fallback)
{
    return qtextOf(reply, "msg", QString::fromUtf8(fallback));
}

} // namespace

// The member has the same name as the global function and hides it here, so the leading :: is
// required; without it the member would be initialised from itself. Being a member, it can be
// replaced on one page without touching others.
ArticleEditPage::Dialogs::Dialogs() : showAiWritingSettingsDialog(::showAiWritingSettingsDialog) {}

ArticleEditPage::ArticleEditPage(Json args, QWidget* parent) : Page(parent), args_(std::move(args))
{
    setObjectName(QStringLiteral("articleEditPage"));
    // Until a save succeeds the page's result is an empty object; saveArticle() replaces it with
    // the saved article.
    setPageResult(Json::object());
    QPointer<ArticleEditPage> self(this);
    // Turns a coroutine method without parameters into a click callback. The page is checked at
    // the time of the click, and the task is handed to launch() because a callback has nobody to
    // await it.
    auto run = [self](QCoro::Task<> (ArticleEditPage::*action)()) {
        return [self, action] {
            if (self)
                launch((self.data()->*action)());
        };
    };
    form_ = new Form(this);

    // The right padding of 90 keeps typed text from running under the action laid over that end;
    // the keywords field has two actions and reserves 170. Change these together with the action
    // labels.
    title_ = form_->add(new FormTextField({.hint = QStringLiteral("输入文章标题"),
                                           .validator = [self](const QString& t) -> std::optional<QString> {
                                               // An empty title is refused before the store below.
                                               // The state still follows, because onChange has
                                               // already written the empty text when the user
                                               // cleared the field.
                                               if (t.isEmpty())
                                                   return QStringLiteral("输入文章标题");
                                               if (self)
                                                   self->state_.article["title"] = json::s(t);
                                               return std::nullopt;
                                           },
                                           .onChange = [self](const QString& t) {
                                               if (self)
                                                   self->state_.article["title"] = json::s(t);
                                           },
                                           .padding = QMargins(15, 15, 90, 15)}));
    title_->setObjectName(QStringLiteral("titleField"));

    content_ = form_->add(new FormTextField({.hint = QStringLiteral("输入文章内容"),
                                             .maxLines = kContentLines,
                                             .validator = [self](const QString& t) -> std::optional<QString> {
                                                 if (t.isEmpty())
                                                     return QStringLiteral("输入文章内容");
                                                 if (self)
                                                     self->state_.article["content"] = json::s(t);
                                                 return std::nullopt;
                                             },
                                             .onChange = [self](const QString& t) {
                                                 if (self)
                                                     self->state_.article["content"] = json::s(t);
                                             },
                                             .unlimitedLines = true}));
    content_->setObjectName(QStringLiteral("contentField"));
    // The toolbar's room lies outside the scrolling text, so no line ever runs under the toolbar; the text's
    // own margin then matches the other fields'.
    content_->textEdit()->setProperty("room", QStringLiteral("toolbar"));
    // The toolbar's height is added to the field's own minimum, so the toolbar does not take its
    // room from the visible text lines.
    content_->textEdit()->setFixedHeight(content_->textEdit()->minimumHeight() + kToolbarHeight);

    keywords_ = form_->add(new FormTextField({.hint = QStringLiteral("输入文章关键词 多个用,隔开"),
                                              .maxLines = kKeywordLines,
                                              .validator = [self](const QString& t) -> std::optional<QString> {
                                                  // Keywords are optional, so this validator reports
                                                  // no error and serves to store the list. Passing
                                                  // true makes a blank field an empty list, where
                                                  // onChange, passing false, stores one empty entry.
                                                  if (self)
                                                      self->state_.article["keywords"] = splitKeywords(t, true);
                                                  return std::nullopt;
                                              },
                                              .onChange = [self](const QString& t) {
                                                  if (self)
                                                      self->state_.article["keywords"] = splitKeywords(t, false);
                                              },
                                              .padding = QMargins(15, 15, 170, 15)}));
    keywords_->setObjectName(QStringLiteral("keywordsField"));

    description_ = form_->add(new FormTextField({.hint = QStringLiteral("输入文章摘要"),
                                                 .maxLines = kDescriptionLines,
                                                 .validator = [self](const QString& t) -> std::optional<QString> {
                                                     if (self)
                                                         self->state_.article["description"] = json::s(t);
                                                     return std::nullopt;
                                                 },
                                                 .onChange = [self](const QString& t) {
                                                     if (self)
                                                         self->state_.article["description"] = json::s(t);
                                                 },
                                                 .padding = QMargins(15, 15, 90, 15)}));
    description_->setObjectName(QStringLiteral("descriptionField"));

    // The chips hold no logic of their own for changes: adding and removing both come back to the
    // page, which edits the article and redraws.
    chips_ = new ArticleCategoryChips(run(&ArticleEditPage::addArticleCategory), [self](const QString& key) {
        if (self)
            self->removeArticleCategory(key);
    });

    auto* body = new QWidget;
    QVBoxLayout* col = lay::column(body, st::gap);
    col->setContentsMargins(kArticleEditBodyInsets);
    col->addWidget(formRow(QStringLiteral("标题"),
                           withActions(title_,
                                       {fieldAction("generateTitle", QStringLiteral("生成标题"),
                                                    QStringLiteral("GPT生成文章标题"),
                                                    run(&ArticleEditPage::generateArticleTitle))},
                                       false),
                           kArticleEditLabelWidth));
    col->addWidget(formRow(QStringLiteral("内容"),
                           withActions(content_,
                                       {fieldAction("insertCodes", QStringLiteral("插入代码"),
                                                    QStringLiteral("给文章插入代码"),
                                                    run(&ArticleEditPage::insertArticleCodes)),
                                        fieldAction("insertImages", QStringLiteral("图库配图"),
                                                    QStringLiteral("随机给文章配图"),
                                                    run(&ArticleEditPage::insertArticleImages)),
                                        fieldAction("translate", QStringLiteral("翻译"), QStringLiteral("全文翻译"),
                                                    run(&ArticleEditPage::translateArticle)),
                                        fieldAction("writeContent", QStringLiteral("智能辅写"),
                                                    QStringLiteral("GPT改写文章"),
                                                    run(&ArticleEditPage::writeArticleContent))},
                                       true),
                           kArticleEditLabelWidth));
    col->addWidget(formRow(QStringLiteral("关键词"),
                           withActions(keywords_,
                                       {fieldAction("localKeywords", QStringLiteral("本地提取"),
                                                    QStringLiteral("从本地关键词库提取"),
                                                    run(&ArticleEditPage::confirmLocalKeywordExtraction)),
                                        fieldAction("generateKeywords", QStringLiteral("智能提取"),
                                                    QStringLiteral("GPT提取关键词"),
                                                    run(&ArticleEditPage::generateArticleKeywords))},
                                       false),
                           kArticleEditLabelWidth));
    col->addWidget(formRow(QStringLiteral("摘要"),
                           withActions(description_,
                                       {fieldAction("generateDescription", QStringLiteral("提取摘要"),
                                                    QStringLiteral("GPT生成文章摘要"),
                                                    run(&ArticleEditPage::generateArticleDescription))},
                                       false),
                           kArticleEditLabelWidth));
    col->addWidget(formRow(QStringLiteral("分类"), chips_, kArticleEditLabelWidth));
    col->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("editScroll"));
    // Lets the body follow the viewport's width, so the fields widen with the window and scrolling
    // is left for the height.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(body);

    IconButton* del = buildIconButton(icon::deleteIcon, run(&ArticleEditPage::confirmDeleteArticle),
                                      {.tooltip = QStringLiteral("删除"), .color = st::red});
    del->setObjectName(QStringLiteral("deleteButton"));
    auto* gap = new QWidget;
    gap->setFixedWidth(st::gap);
    QPushButton* save = buildPrimaryButton(QStringLiteral("保存"), run(&ArticleEditPage::confirmSaveArticle));
    save->setIcon(icons::qicon(icon::save, 18, st::white));
    save->setToolTip(QStringLiteral("保存"));
    save->setObjectName(QStringLiteral("saveButton"));

    // The prefilling arguments count only for a new article: a loaded one replaces them.
    for (const char* key : {"language", "title", "keywords", "album_id"})
        if (const Json* v = json::find(args_, key))
            state_.article[key] = *v;

    // The frame has to exist before render(), which sets the title on it, and the prefilled values
    // must be in the state before render() copies them into the fields.
    frame(scroll, {.title = title(), .actions = QList<QWidget*>{del, gap, save}});
    render();
    // Started last because open() ends in render() and needs every widget in place. The key's
    // presence decides, not its value.
    if (json::find(args_, "article_id"))
        launch(open());
}

// The constructor copies no id out of the arguments, so a page opened for article 12 has the
// new-article title until open() stores the loaded article and render() sets the title again. The
// same happens after the first save of a new article.
QString ArticleEditPage::title() const
{
    return intOf(state_.article, "id") > 0 ? QStringLiteral("编辑文章") : QStringLiteral("新增文章");
}

// Accepts full-width commas as separators and trims just the ends of the whole text: " a， b,"
// gives ["a", " b", ""]. Empty entries stay so that joining the list gives back what was typed;
// keywordsToSend() drops them before a request.
Json ArticleEditPage::splitKeywords(const QString& text, bool forCheck)
{
    QString t = text.trimmed();
    t.replace(QStringLiteral("，"), QStringLiteral(","));
    Json out = Json::array();
    // Splitting an empty string yields one empty part, so without this a blank field would be
    // stored as [""] instead of [].
    if (forCheck && t.isEmpty())
        return out;
    for (const QString& k : t.split(QLatin1Char(',')))
        out.push_back(json::s(k));
    return out;
}

QCoro::Task<> ArticleEditPage::open()
{
    QPointer<ArticleEditPage> self(this);
    const Json request = getArgs(intOf(args_, "article_id"));
    QCoro::Task<Json> call = rpcArticleGet(request);
    // Open after the reply: a reply without the article still fails.
    QCoro::Task<std::optional<Json>> step =
        requestBehindLoading(this, std::move(call), {.failText = QStringLiteral("文章读取失败"), .keepOpen = true});
    const std::optional<Json> reply = co_await step;
    if (!self)
        co_return;
    // A missing reply and a reply without an article both end up empty here and take the same way
    // out.
    const Json article = reply ? mapOf(*reply, "article") : Json::object();
    // The editor stays usable after a failed load, with the prefilled values still in the state.
    // The backend's message is shown here just for a reply that arrived; the other failure has its
    // text in the loading step.
    if (article.empty()) {
        if (reply)
            showErrorToast(msgOf(*reply, "文章读取失败"));
        render();
        co_return;
    }
    state_.article = article;
    closeLoadingOverlay();
    render();
}

// Copies the article to the widgets, never the other way except for the re-check at the end, whose
// validators store their field's text again. Code that changes state_.article must call this for
// the change to show.
void ArticleEditPage::render()
{
    if (scaffold())
        scaffold()->setTitle(title());
    title_->syncFrom(qtextOf(state_.article, "title"));
    content_->syncFrom(qtextOf(state_.article, "content"));
    description_->syncFrom(qtextOf(state_.article, "description"));
    // Redrawing the keywords while they are typed would move the cursor and eat a trailing comma.
    if (!keywords_->input()->hasFocus())
        keywords_->syncFrom(joinedKeywords(state_.article));
    // The chips are drawn from "cate_list", so a category change becomes visible with the next
    // render().
    chips_->setCategories(listOf(state_.article, "cate_list"));
    // A field that failed its check and has since been filled by the program (智能辅写, a translation) must
    // not keep its red frame: it is checked again, quietly.
    for (FormField* field : form_->fields())
        if (field->hasError())
            field->validate(false);
}

QCoro::Task<> ArticleEditPage::addArticleCategory()
{
    QPointer<ArticleEditPage> self(this);
    std::optional<Json> picked = co_await showCategoryTreePicker(this);
    // Closing the picker gives no value; anything but an object is ignored as well.
    if (!self || !picked || !picked->is_object())
        co_return;
    // The result of add() decides on the redraw, so a pick that adds nothing leaves the page as it
    // is.
    if (articlecates::add(state_.article, *picked))
        render();
}

void ArticleEditPage::removeArticleCategory(const QString& key)
{
    articlecates::remove(state_.article, key);
    render();
}

// The dialog stays open while the save runs and closes when it succeeds. After a failure it is
// still there, with the checkbox as the user left it, for another try.
QCoro::Task<> ArticleEditPage::confirmSaveArticle()
{
    QPointer<ArticleEditPage> self(this);
    // Shared between the checkbox and the confirm action, as both callbacks are stored and called
    // later; a reference to a local would tie them to this coroutine's frame.
    auto asNew = std::make_shared<bool>(false);
    auto* box = new FormCheckbox({.value = false,
                                  .label = buildBoldText(QStringLiteral("另存为新文章")),
                                  .onChange = [asNew](bool v) { *asNew = v; }});
    box->setObjectName(QStringLiteral("saveAsNewBox"));
    DialogAction onConfirm = [self, asNew](DialogSheet* dialog) {
        if (!self)
            return;
        QPointer<DialogSheet> sheet(dialog);
        // The lambda is passed uncalled, because its coroutine reads the captures again after the
        // await. Calling it here would leave them in a temporary that is destroyed while the
        // coroutine is still suspended.
        launch([self, sheet, asNew]() -> QCoro::Task<> {
            if (!self)
                co_return;
            const bool saved = co_await self->saveArticle(*asNew);
            // The user may have closed the dialog while the request ran, so it is finished just if
            // it still exists and has no result yet.
            if (saved && self && sheet && !sheet->isFinished())
                sheet->finish(Json(true));
        });
    };
    ConfirmDialogOptions o;
    o.title = QStringLiteral("保存");
    o.content = box;
    // The outcome is not used: the confirm action above has done the saving by the time the dialog
    // finishes.
    co_await showConfirmDialog(this, onConfirm, o);
}

// Gives true when the backend answered with the saved article; confirmSaveArticle() relies on this
// to close its dialog. On every failure the article and the page result stay as they were.
QCoro::Task<bool> ArticleEditPage::saveArticle(bool asNew)
{
    QPointer<ArticleEditPage> self(this);
    // Must come before the copy is made: besides checking, the validators write the fields'
    // current text into the article.
    if (!form_->validate())
        co_return false;
    // The copy carries the new-article marks; the editor takes them only with the backend's answer, so a failed
    // "save as new" never turns the next plain save into another new article.
    const Json request = articleToSave(state_.article, asNew);
    QCoro::Task<Json> call = rpcArticleSave(request);
    // Open for the success message, or for the failure of a reply without the article.
    QCoro::Task<std::optional<Json>> step =
        requestBehindLoading(this, std::move(call), {.failText = QStringLiteral("文章保存失败"), .keepOpen = true});
    const std::optional<Json> reply = co_await step;
    if (!reply)
        co_return false;
    const Json saved = mapOf(*reply, "article");
    if (saved.empty()) {
        showErrorToast(msgOf(*reply, "文章保存失败"));
        co_return false;
    }
    // The backend's answer becomes the working copy, its id included. If article 12 is saved as
    // new and comes back with id 40, the next plain save goes to 40, not to 12.
    state_.article = saved;
    setPageResult(saved);
    render();
    showSuccessToast(QStringLiteral("文章保存成功"));
    co_return true;
}

// Deletion runs in three steps with a fixed order: the request, then the dialog is finished, then
// the page is popped with {"is_delete": true} as its result, so the opener can tell a deletion
// from a save.
QCoro::Task<> ArticleEditPage::confirmDeleteArticle()
{
    QPointer<ArticleEditPage> self(this);
    DialogAction onConfirm = [self](DialogSheet* dialog) {
        if (!self)
            return;
        QPointer<DialogSheet> sheet(dialog);
        launch([self, sheet]() -> QCoro::Task<> {
            if (!self)
                co_return;
            const bool deleted = co_await self->deleteArticle();
            // False covers a failed request and a page that vanished meanwhile. After a failure
            // the dialog stays open, so the user can retry or cancel.
            if (!deleted || !self)
                co_return;
            if (sheet && !sheet->isFinished())
                sheet->finish(Json(true));
            // Popping removes whatever page is on top, so this first makes sure that it is still
            // this one; otherwise another page would be closed and get the deletion result.
            if (Navigator* nav = Navigator::current(); nav && nav->top() == self.data())
                nav->pop(Json{{"is_delete", true}});
        });
    };
    ConfirmDialogOptions o;
    o.title = QStringLiteral("删除");
    o.message = QStringLiteral("是否确定删除当前文章？");
    co_await showConfirmDialog(this, onConfirm, o);
}

QCoro::Task<bool> ArticleEditPage::deleteArticle()
{
    QPointer<ArticleEditPage> self(this);
    const Json request = articleEditDeleteArgs(intOf(state_.article, "id"));
    QCoro::Task<Json> call = rpcArticleDelete(request);
    // Open until its fade-out is awaited below.
    QCoro::Task<std::optional<Json>> step =
        requestBehindLoading(this, std::move(call), {.failText = QStringLiteral("文章删除失败"), .keepOpen = true});
    const std::optional<Json> reply = co_await step;
    if (!reply)
        co_return false;
    // Waits for the fade-out so that the caller does not close the dialog and pop the page while
    // the loading form is still showing.
    co_await hideLoadingOverlay();
    // The page may have gone during the fade-out, so the answer tells whether it is still there
    // for the caller to act on.
    co_return bool(self);
}

// One path for the title, keywords and summary: the user picks a model, the matching request is
// built from the content, and putReplyInto() stores the answer. The three cases differ in the
// request, the loading text and the keys.
QCoro::Task<> ArticleEditPage::takeWithModel(Take what)
{
    QPointer<ArticleEditPage> self(this);
    std::optional<Json> picked = co_await showGptPickerDialog(this);
    if (!self || !picked)
        co_return;
    const std::int64_t apiId = intOf(*picked, "api_id");
    // A pick without a usable model id ends the action before anything is sent.
    if (apiId <= 0)
        co_return;
    const Json request = takeArgs(apiId, state_.article);
    QCoro::Task<Json> call = what == Take::Title      ? rpcArticleTitleTake(request)
                             : what == Take::Keywords ? rpcArticleKeywordsTake(request)
                                                      : rpcArticleDescTake(request);
    LoadingStep step{.failText = QStringLiteral("请求失败"), .loadingText = QStringLiteral("提取摘要")};
    // The defaults are those of the summary, the one case where the names differ: the reply's
    // "desc" goes into the article's "description". Title and keywords use one name on both sides.
    const char* field = "description";
    const char* replyKey = "desc";
    if (what == Take::Title) {
        step.loadingText = QStringLiteral("生成标题");
        field = replyKey = "title";
    } else if (what == Take::Keywords) {
        step.loadingText = QStringLiteral("提取关键词");
        field = replyKey = "keywords";
    }
    QCoro::Task<> put = putReplyInto(field, replyKey, what == Take::Keywords, std::move(call), std::move(step));
    co_await put;
}

// Stores one value of a reply in one article field and redraws. With list set the value is kept as
// an array, as the keywords need, otherwise as text. Without a reply the field keeps its old
// value. The two names are copied into the coroutine as bare pointers, so callers must pass string
// literals or text that outlives the request.
QCoro::Task<> ArticleEditPage::putReplyInto(const char* field, const char* replyKey, bool list,
                                            QCoro::Task<Json> call, LoadingStep step)
{
    QPointer<ArticleEditPage> self(this);
    QCoro::Task<std::optional<Json>> loading = requestBehindLoading(this, std::move(call), std::move(step));
    const std::optional<Json> reply = co_await loading;
    if (!reply)
        co_return;
    if (list)
        state_.article[field] = listOf(*reply, replyKey);
    else
        state_.article[field] = textOf(*reply, replyKey);
    render();
}

// These three exist because run() takes methods without parameters; each hands its task straight
// back instead of adding a coroutine of its own.
QCoro::Task<> ArticleEditPage::generateArticleTitle() { return takeWithModel(Take::Title); }
QCoro::Task<> ArticleEditPage::generateArticleKeywords() { return takeWithModel(Take::Keywords); }
QCoro::Task<> ArticleEditPage::generateArticleDescription() { return takeWithModel(Take::Description); }

QCoro::Task<> ArticleEditPage::confirmLocalKeywordExtraction()
{
    QPointer<ArticleEditPage> self(this);
    ConfirmDialogOptions o;
    o.title = QStringLiteral("提取关键词");
    o.message = QStringLiteral("从本地词库提取文章关键词。");
    const bool confirmed = co_await askConfirmation(this, o);
    if (!self || !confirmed)
        co_return;
    co_await extractLocalKeywords();
}

QCoro::Task<> ArticleEditPage::extractLocalKeywords()
{
    const Json request = contentArgs(state_.article);
    // Mind the name: this is rpcArticleKeywordTake, which gets the content without a model id,
    // while takeWithModel() uses rpcArticleKeywordsTake with one.
    QCoro::Task<Json> call = rpcArticleKeywordTake(request);
    QCoro::Task<> put =
        putReplyInto("keywords", "keywords", true, std::move(call),
                     {.failText = QStringLiteral("提取失败"), .loadingText = QStringLiteral("提取关键词")});
    co_await put;
}

// Replaces the content with generated text. A failed check stops the action just when the title is
// empty: with title "A" and no content, validate() fails and marks the content field, but the
// dialog still opens. Once the text has arrived, render() checks the marked field again and clears
// the mark.
QCoro::Task<> ArticleEditPage::writeArticleContent()
{
    QPointer<ArticleEditPage> self(this);
    // Only the title is needed: writing fills an empty content.
    if (!form_->validate() && qtextOf(state_.article, "title").isEmpty())
        co_return;
    // Named first: GCC 12 destroys temporaries of a co_await expression twice.
    const QStringList noCategories;
    const QString noScript;
    // Model id 0, no categories and an empty script open the dialog without any preset choice.
    auto dialog = dialogs.showAiWritingSettingsDialog(this, QStringLiteral("智能辅写"), 0, noCategories, noScript);
    std::optional<Json> settings = co_await dialog;
    if (!self || !settings)
        co_return;
    const Json request = writeArgs(*settings, state_.article);
    QCoro::Task<Json> call = rpcArticleWrite(request);
    QCoro::Task<> put = putReplyInto(
        "content", "content", false, std::move(call),
        {.failText = QStringLiteral("写作失败"), .failAsInfo = true, .loadingText = QStringLiteral("智能辅写")});
    co_await put;
}

QCoro::Task<> ArticleEditPage::insertArticleImages() { return insertIntoContent(true); }
QCoro::Task<> ArticleEditPage::insertArticleCodes() { return insertIntoContent(false); }

// Images and codes differ in the dialog, the arguments and the request; the rest is shared. The
// whole content is sent, and the reply's "res" replaces it entirely.
QCoro::Task<> ArticleEditPage::insertIntoContent(bool images)
{
    QPointer<ArticleEditPage> self(this);
    // Insertion needs a text to work on, so here any failed check stops the action, unlike in
    // writeArticleContent().
    if (!form_->validate())
        co_return;
    std::optional<Json> settings;
    if (images)
        settings = co_await showImageInsertSettingsDialog(this);
    else
        settings = co_await showCodeInsertSettingsDialog(this);
    if (!self || !settings)
        co_return;
    const Json request = images ? imageArgs(*settings, state_.article) : codeArgs(*settings, state_.article);
    QCoro::Task<Json> call = images ? rpcArticleImgInsert(request) : rpcArticleCodeInsert(request);
    const LoadingStep step{.failText = QStringLiteral("插入失败"),
                           .failAsInfo = true,
                           .loadingText = images ? QStringLiteral("图库配图") : QStringLiteral("插入代码")};
    QCoro::Task<> put = putReplyInto("content", "res", false, std::move(call), step);
    co_await put;
}

// Sends one request at a time, each awaited before the next. An article with three keywords takes
// seven: title, content, description, author, then one per keyword.
QCoro::Task<> ArticleEditPage::translateArticle()
{
    QPointer<ArticleEditPage> self(this);
    if (!form_->validate())
        co_return;
    std::optional<Json> settings = co_await showTranslationSettingsDialog(this);
    if (!self || !settings)
        co_return;
    // One loading form over every request; a failure shows what was translated so far.
    const LoadingStep step{.failText = QStringLiteral("翻译失败"),
                           .failAsInfo = true,
                           .keepOpen = true,
                           .loadingText = QStringLiteral("全文翻译")};
    // References are fine to capture here: the lambda is called within this coroutine, whose frame
    // keeps settings and step across the awaits. Each request gets its own copy of step.
    auto translate = [this, &settings, &step](const std::string& text) {
        const Json request = transArgs(*settings, text);
        QCoro::Task<Json> call = rpcAiTrans(request);
        return requestBehindLoading(this, std::move(call), step);
    };
    // "author" has no field on this page; its translation shows nowhere here but goes out with the
    // next save.
    for (const char* field : {"title", "content", "description", "author"}) {
        QCoro::Task<std::optional<Json>> one = translate(textOf(state_.article, field));
        const std::optional<Json> reply = co_await one;
        // A failure ends the whole run but keeps finished fields. If the description fails, title
        // and content are already translated, while description, author and keywords keep their
        // old text.
        if (!reply) {
            if (self)
                render();
            co_return;
        }
        state_.article[field] = textOf(*reply, "res");
    }
    // Collected apart from the article, so the list is replaced as a whole: if the second of three
    // keywords fails, all three keep their original text.
    Json translated = Json::array();
    for (const Json& k : listOf(state_.article, "keywords")) {
        QCoro::Task<std::optional<Json>> one = translate(json::toText(k).value_or(""));
        const std::optional<Json> reply = co_await one;
        if (!reply) {
            if (self)
                render();
            co_return;
        }
        translated.push_back(textOf(*reply, "res"));
    }
    // With no keywords there is nothing to replace, and the article's own value is left untouched.
    if (!translated.empty())
        state_.article["keywords"] = translated;
    // keepOpen holds the loading form across the separate requests, so it has to be closed here
    // once the last one is done.
    closeLoadingOverlay();
    render();
}
