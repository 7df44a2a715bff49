// The article list's bulk bar: the actions on the ticked articles (the selection plus the list's filter), each
// checking the page is still there after every wait.
#include "articles/ArticleListPage.h"

#include "articles/ArticleCategorySetDialog.h"
#include "articles/CodeInsertSettingsDialog.h"
#include "articles/ImageInsertSettingsDialog.h"
#include "core/ArticleRpc.h"
#include "ui/ConfirmDialogs.h"
#include "ui/LoadingReply.h"
#include "ui/Overlay.h"

#include <QPointer>
#include <algorithm>

namespace {

// Works as a threshold and as a request limit in insertCodesIntoTickedArticles(): 100 changed
// articles are still re-read in one search, while 101 make the list open afresh.
constexpr int kCodeRereadLimit = 100;

const QString kMsgChoose = QStringLiteral("请选择文章");

// Ids are compared as text, exactly as the selection and the rows hold them. The scan is linear,
// so walking the rows with it costs rows times ids.
bool listHas(const std::vector<std::string>& ids, const std::string& id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

} // namespace


// Changes nothing but may show a message, so callers just leave on false. The actions call it
// before their dialog opens, and some again afterwards, because the ticks can change while a
// dialog is up.
bool ArticleListPage::requireSelection(bool asError) const
{
    if (!state_.list.selection().isEmpty())
        return true;
    if (asError)
        showErrorToast(kMsgChoose);
    else
        showInfoToast(kMsgChoose);
    return false;
}

// Takes a snapshot, so it has to run while the ticks are still there: after the dialog has closed
// and before endSelectAll() or a clear. The filter fields go along because a select-all names its
// articles by filter and exceptions, not by a list of ids.
Json ArticleListPage::selectionArgs() const
{
    Json a = Json::object();
    state_.list.selection().addTo(a);
    // The tab index shifts by one: drafts 0 to 1, published 1 to 2, tasks 2 to 3. Unlike
    // searchArgs(), which asks for statuses 0 and 1 on the draft tab, this sends a single number.
    a["status"] = state_.tab + 1;
    a["cate_id"] = intOf(args_, "cate_id", 0);
    a["keyword_id"] = intOf(args_, "keyword_id", 0);
    // The filter the rows were loaded with, not the text now in the search field. Text typed but
    // not yet searched for must not change which articles an action hits.
    a["keywords"] = state_.listFilter.toStdString();
    return a;
}

// Reads the selection to decide which rows leave, so it must run before endSelectAll(). Under
// select-all the loaded rows outside the exceptions go, and exportRule has no say; otherwise the
// ticked rows go. With 20 rows loaded, a total of 50 and 3 plain ticks, 17 rows stay and the total
// becomes 47.
void ArticleListPage::removeAffectedRows(bool exportRule)
{
    const Selection& sel = state_.list.selection();
    std::vector<Json> kept;
    std::int64_t removed = 0;
    for (int i = 0; i < state_.list.rowCount(); ++i) {
        const Json& a = state_.list.rows()->record(i);
        const std::string id = state_.list.rows()->idAt(i);
        bool goes = false;
        if (sel.checkAll())
            goes = !listHas(sel.uncheckIds(), id);
        else if (listHas(sel.checkIds(), id))
            goes = !exportRule || !qtextOf(a, "title").trimmed().isEmpty();
        if (goes) {
            ++removed;
            // A row that leaves must leave the watch list too, or the refresh would keep asking
            // for an article that is no longer shown.
            state_.list.unwatch({intOf(a, "id")});
        } else {
            kept.push_back(a);
        }
    }
    // With nothing removed the rows and the total are left untouched, which spares the list a
    // pointless merge.
    if (removed == 0)
        return;
    setRows(kept);
    state_.list.setTotal(state_.list.total() - removed, state_.list.stamp());
}

// Runs after removeAffectedRows(), since it compares the ticks with the rows that are left. If
// rows 4 and 5 were ticked and 4 was removed, only 5 stays ticked; a select-all is dropped whole.
void ArticleListPage::endSelectAll()
{
    // Exceptions of "all" mean nothing without it; ticks of rows that left the list would act on articles the
    // user no longer sees.
    Json present = Json::array();
    for (int i = 0; i < state_.list.rowCount(); ++i)
        present.push_back(state_.list.rows()->record(i));
    if (state_.list.selection().checkAll())
        state_.list.selection().clear();
    else
        state_.list.selection().retain(present);
    // The card delegate draws the ticks straight from the selection, so changing them needs an
    // explicit repaint.
    cards_->viewport()->update();
}

// The request is built after the confirmation, so it names the ticks as they stand when the user
// agrees. The rows leave the list only once a reply has come; a failed deletion keeps both rows
// and ticks.
QCoro::Task<> ArticleListPage::confirmDeleteTickedArticles()
{
    QPointer<ArticleListPage> self(this);
    if (!requireSelection(false))
        co_return;
    ConfirmDialogOptions o;
    o.title = QStringLiteral("删除文章");
    o.message = QStringLiteral("此操作无法撤销，是否确认删除选中文章？");
    const bool yes = co_await askConfirmation(this, o);
    if (!self || !yes)
        co_return;
    // Checked again: the backend takes an empty selection for nothing, but it never goes out.
    if (!requireSelection(true))
        co_return;
    const Json request = selectionArgs();
    QCoro::Task<Json> call = rpcArticleDelete(request);
    QCoro::Task<std::optional<Json>> step = requestBehindLoading(this, std::move(call), QStringLiteral("删除失败"));
    const std::optional<Json> reply = co_await step;
    // The lines below use the page without asking self again, so this exit has to cover a failed
    // call and a page that has gone alike.
    if (!reply)
        co_return;
    removeAffectedRows(false);
    endSelectAll();
    render();
}

// Sends the selection with the publish settings and, from the draft tab, takes the queued articles
// out of the list. On the other tabs the rows stay and just the ticks are tidied.
QCoro::Task<> ArticleListPage::publishTickedArticles()
{
    QPointer<ArticleListPage> self(this);
    if (!requireSelection(false))
        co_return;
    QCoro::Task<std::optional<Json>> dialog = dialogs.showPublishSettingsDialog(this, Json::object(), false);
    std::optional<Json> settings = co_await dialog;
    if (!self || !settings)
        co_return;
    Json request = selectionArgs();
    // Publishing sends the category argument as given, with no default.
    request.erase("cate_id");
    if (const Json* c = json::find(args_, "cate_id"))
        request["cate_id"] = *c;
    // The settings travel as JSON text inside the request, not as a nested object.
    request["publish"] = settings->dump();
    QCoro::Task<Json> call = rpcArticlePublishAdd(request);
    // The success message takes the form's place.
    QCoro::Task<std::optional<Json>> step =
        requestBehindLoading(this, std::move(call),
                             {.failText = QStringLiteral("发布任务添加失败"),
                              .keepOpen = true,
                              .loadingText = QStringLiteral("正在加入发布任务")});
    const std::optional<Json> reply = co_await step;
    if (!reply)
        co_return;
    showSuccessToast(QStringLiteral("成功添加发布任务"));
    if (state_.tab == 0)
        removeAffectedRows(false);
    endSelectAll();
    render();
}

// The chosen extension goes to the call as its own argument and also appears in the loading text;
// the other form values join the selection in the request.
QCoro::Task<> ArticleListPage::exportTickedArticles()
{
    QPointer<ArticleListPage> self(this);
    if (!requireSelection(false))
        co_return;
    QCoro::Task<std::optional<Json>> dialog = dialogs.showArticleExportDialog(this);
    std::optional<Json> form = co_await dialog;
    if (!self || !form)
        co_return;
    const std::string ext = textOf(*form, "ext");
    Json request = selectionArgs();
    // A value the form did not return stays out of the request instead of being sent as null.
    for (const char* key : {"field", "clear_html", "prefix"})
        if (const Json* v = json::find(*form, key))
            request[key] = *v;
    QCoro::Task<Json> call = rpcArticleExport(ext, request);
    // The message naming the file takes the form's place.
    QCoro::Task<std::optional<Json>> step =
        requestBehindLoading(this, std::move(call),
                             {.failText = QStringLiteral("导出失败"),
                              .failAsInfo = true,
                              .keepOpen = true,
                              .loadingText = QStringLiteral("导出并保存") + QString::fromStdString(ext)});
    const std::optional<Json> reply = co_await step;
    if (!reply)
        co_return;
    showInfoToast(QStringLiteral("导出完成，文件保存在 ") + qtextOf(*reply, "export_path"));
    // Exported drafts leave the draft tab, except ticked ones with a blank title, which the export
    // rule keeps.
    if (state_.tab == 0)
        removeAffectedRows(true);
    endSelectAll();
    render();
}

// Neither the rows nor the ticks change here, so the user can go on with another action on the
// same articles. That is also why the reply is not looked at.
QCoro::Task<> ArticleListPage::setCategoriesOfTickedArticles()
{
    QPointer<ArticleListPage> self(this);
    if (!requireSelection(false))
        co_return;
    std::optional<Json> chosen = co_await showArticleCategorySetDialog(this);
    if (!self || !chosen)
        co_return;
    Json request = selectionArgs();
    request["reset"] = boolOf(*chosen, "reset");
    request["cate_keys"] = listOf(*chosen, "cate_keys");
    QCoro::Task<Json> call = rpcArticleCateSet(request);
    QCoro::Task<std::optional<Json>> step =
        requestBehindLoading(this, std::move(call), {.failText = QStringLiteral("分类设置失败"), .failAsInfo = true});
    co_await step;
}

// Collects the settings and leaves the rest to queueArticleTask(), which checks the ticks again
// and builds the request, so ticks changed while the dialog was open count.
QCoro::Task<> ArticleListPage::rewriteTickedArticles()
{
    QPointer<ArticleListPage> self(this);
    if (!requireSelection(false))
        co_return;
    QCoro::Task<std::optional<Json>> dialog =
        dialogs.showAiWritingSettingsDialog(this, QStringLiteral("智能改写"), 0, QStringList(), QString());
    std::optional<Json> settings = co_await dialog;
    if (!self || !settings)
        co_return;
    QCoro::Task<> queue = queueArticleTask(QStringLiteral("改写"), *settings, QStringLiteral("准备改写"));
    co_await queue;
}

// Takes the same path as rewriting, with another dialog, task name and row message.
QCoro::Task<> ArticleListPage::illustrateTickedArticles()
{
    QPointer<ArticleListPage> self(this);
    if (!requireSelection(false))
        co_return;
    std::optional<Json> settings = co_await showImageInsertSettingsDialog(this);
    if (!self || !settings)
        co_return;
    QCoro::Task<> queue = queueArticleTask(QStringLiteral("配图"), *settings, QStringLiteral("准备配图"));
    co_await queue;
}

// The arguments are taken by value because the coroutine still needs them after its waits, when
// the caller's objects may be gone. The name goes to the backend as the task's name; rowMsg is
// shown on the cards.
QCoro::Task<> ArticleListPage::queueArticleTask(QString name, Json settings, QString rowMsg)
{
    QPointer<ArticleListPage> self(this);
    if (!requireSelection(false))
        co_return;
    Json request = selectionArgs();
    request["name"] = name.toStdString();
    // Settings of another JSON kind are replaced by an empty object, so "arg" is an object
    // whatever the dialog returned.
    request["arg"] = settings.is_object() ? settings : Json::object();
    QCoro::Task<Json> call = rpcArticleTaskAdd(request);
    QCoro::Task<std::optional<Json>> step =
        requestBehindLoading(this, std::move(call), {.failText = QStringLiteral("任务添加失败"), .failAsInfo = true});
    const std::optional<Json> reply = co_await step;
    if (!reply)
        co_return;
    // The queued rows show the task until the refresh follows it.
    const Selection& sel = state_.list.selection();
    Json marked = Json::array();
    for (int i = 0; i < state_.list.rowCount(); ++i) {
        const std::string id = state_.list.rows()->idAt(i);
        // An empty tick list here means select-all, so the loaded rows count as queued except for
        // the exceptions checked next.
        if (!sel.checkIds().empty() && !listHas(sel.checkIds(), id))
            continue;
        if (listHas(sel.uncheckIds(), id))
            continue;
        Json a = state_.list.rows()->record(i);
        // refreshRunningArticles() replaces a row at -1 with whatever the backend reports and
        // keeps watching it; 0 would make the first non-zero status look like a finished task. The
        // non-empty message also blocks ticking the article outside the task tab.
        a["status"] = -1;
        a["msg"] = rowMsg.toStdString();
        state_.list.watch(intOf(a, "id"));
        marked.push_back(std::move(a));
    }
    state_.list.updateShown(marked);
    // Cleared before render(), which restarts a refresh stopped by a tick only when the selection
    // is empty.
    state_.list.selection().clear();
    cards_->viewport()->update();
    render();
}

// Inserts the codes first and then re-reads the changed articles, so the cards show what the
// backend now holds. Since the call is awaited directly, self is checked after each wait.
QCoro::Task<> ArticleListPage::insertCodesIntoTickedArticles()
{
    QPointer<ArticleListPage> self(this);
    if (!requireSelection(false))
        co_return;
    std::optional<Json> settings = co_await showCodeInsertSettingsDialog(this);
    if (!self || !settings)
        co_return;
    Json request = selectionArgs();
    request["gid_list"] = listOf(*settings, "group_ids");
    for (const char* key : {"every", "max"})
        if (const Json* v = json::find(*settings, key))
            request[key] = *v;
    Json reply = co_await rpcArticleCodeInsertAll(request);
    if (!self)
        co_return;
    if (!isOk(reply)) {
        showInfoToast(qtextOf(reply, "msg", QStringLiteral("代码插入失败")));
        co_return;
    }
    const Selection& sel = state_.list.selection();
    Json changed = Json::array();
    // Plain ticks give the ids directly. Under select-all just the loaded rows outside the
    // exceptions are collected, as others have no card to bring up to date.
    if (!sel.checkIds().empty()) {
        for (const std::string& id : sel.checkIds())
            changed.push_back(Json(id));
    } else {
        for (int i = 0; i < state_.list.rowCount(); ++i)
            if (!listHas(sel.uncheckIds(), state_.list.rows()->idAt(i)))
                changed.push_back(state_.list.rows()->record(i).value("id", Json()));
    }
    if (changed.size() > size_t(kCodeRereadLimit)) {
        // Too many to re-read: the list opens afresh on the same tab.
        reopen(state_.tab);
        co_return;
    }
    Json again = Json::object();
    Json ids = Json::array();
    // Ticked ids are text and row ids may be numbers; both become integers, so "12" is sent as 12,
    // and an id with no integer value is left out.
    for (const Json& id : changed)
        if (auto n = json::toInt(id))
            ids.push_back(*n);
    again["ids"] = ids;
    again["limit"] = kCodeRereadLimit;
    Json fresh = co_await rpcArticleSearch(again);
    if (!self)
        co_return;
    // The codes are already in, so a failed re-read passes without a message and leaves the cards
    // and ticks as they were.
    if (!isOk(fresh))
        co_return;
    state_.list.updateShown(usable(listOf(fresh, "article_list")));
    closeLoadingOverlay();
    state_.list.selection().clear();
    cards_->viewport()->update();
    render();
}

// An empty task list gets its own message before the ticks are checked, because asking the user to
// tick something would make no sense there.
QCoro::Task<> ArticleListPage::confirmStopTickedTasks()
{
    QPointer<ArticleListPage> self(this);
    if (state_.list.rowCount() == 0) {
        showInfoToast(QStringLiteral("暂无任务 不需要停止"));
        co_return;
    }
    if (!requireSelection(false))
        co_return;
    ConfirmDialogOptions o;
    o.title = QStringLiteral("停止任务");
    o.message = QStringLiteral("是否停止所选任务？");
    o.confirmText = QStringLiteral("停止任务");
    const bool yes = co_await askConfirmation(this, o);
    if (!self || !yes || !requireSelection(false))
        co_return;
    // No refresh merges into the list while rows leave it.
    refreshTimer_.stop();
    Json request = Json::object();
    // Just the selection is sent: unlike the article actions, stopping takes no status, category
    // or keyword filter.
    state_.list.selection().addTo(request);
    QCoro::Task<Json> call = rpcArticleTaskStop(request);
    QCoro::Task<std::optional<Json>> step = requestBehindLoading(
        this, std::move(call),
        {.failText = QStringLiteral("停止失败"), .failAsInfo = true, .loadingText = QStringLiteral("正在停止任务")});
    const std::optional<Json> reply = co_await step;
    // On failure the ticks stay and the refresh remains stopped; render() can start it again once
    // nothing is ticked.
    if (!reply)
        co_return;
    removeAffectedRows(false);
    state_.list.selection().clear();
    cards_->viewport()->update();
    render();
    // render() leaves the timer alone when no row is left, so it is started here; otherwise
    // stopping the last task would end the refresh of the task tab.
    startRefreshTimer();
}
