// The site list's bulk bar: the actions on the ticked sites (the list's filter plus its selection), and "全部停止"
// on the task tab. Each checks the page is still there after every wait.
#include "sites/SiteListPage.h"

#include "core/LibraryRpc.h"
#include "core/SiteRpc.h"
#include "shell/Navigator.h"
#include "sites/SiteDeleteDialog.h"
#include "sites/SslChoiceDialog.h"
#include "ui/ConfirmDialogs.h"
#include "ui/EmptyPlaceholder.h"
#include "ui/Guard.h"
#include "ui/ListPickerDialog.h"
#include "ui/LoadingReply.h"
#include "ui/Overlay.h"

#include <QPointer>

namespace {

// Ids that json::toInt can read go out as numbers and the rest keep their text, so no ticked site
// is dropped for an unusual id. "12" and "ab" become [12, "ab"].
Json idsOf(const std::vector<std::string>& ids)
{
    Json out = Json::array();
    for (const std::string& id : ids) {
        const Json v = Json(id);
        if (auto n = json::toInt(v))
            out.push_back(*n);
        else
            out.push_back(id);
    }
    return out;
}

// Not a coroutine itself: it builds the view at once and hands back the picker's own task. An
// empty text means no view of its own for an empty list, as moveSitesToGroup() asks for.
QCoro::Task<std::optional<Json>> pickFrom(QWidget* owner, const QString& title, const QString& emptyText,
                                          const Json& items)
{
    QWidget* emptyView = emptyText.isEmpty() ? nullptr : new EmptyPlaceholder(emptyText);
    return showListPickerDialog(owner, title, emptyView, items);
}

// Takes route and arg by value, so the coroutine owns them while the pushed page is open;
// openBatchPage() returns long before that.
QCoro::Task<> siteListBulkActionsPushRoute(QString route, Json arg)
{
    Navigator* nav = Navigator::current();
    if (!nav)
        co_return;
    const std::optional<Json> a = std::move(arg);
    QCoro::Task<Json> pushed = nav->push(route, a);
    co_await pushed;
}

} // namespace

// The gate of the actions on ticked sites. It has to come before their first dialog or request, so
// that an empty selection ends the action with nothing but the refusal text.
bool SiteListPage::requireSelection(const QString& refusal) const
{
    if (!state_.list.selection().isEmpty())
        return true;
    showInfoToast(refusal);
    return false;
}

// Acts on the whole filter and not on the ticks, so it tests for rows instead of calling
// requireSelection().
QCoro::Task<> SiteListPage::confirmStopAllTasks()
{
    QPointer<SiteListPage> self(this);
    if (state_.list.rowCount() == 0) {
        showInfoToast(QStringLiteral("暂无任务 不需要停止"));
        co_return;
    }
    ConfirmDialogOptions o;
    o.title = QStringLiteral("停止所有任务");
    o.message = QStringLiteral("是否停止执行所有任务？");
    o.confirmText = QStringLiteral("停止任务");
    const bool yes = co_await askConfirmation(this, o);
    // The page may be gone after the wait, so self is tested before a member is touched; the same
    // order holds after the other waits.
    if (!self || !yes)
        co_return;
    // The one bulk method that may name no site: it stops every task of the filter.
    const Json request = filterArgs(false);
    // Sent without the loading overlay, so the reply is checked by hand below, where the other
    // actions leave failures to requestBehindLoading().
    Json reply = co_await rpcWebTaskStop(request);
    if (!self)
        co_return;
    if (!isOk(reply)) {
        showInfoToast(qtextOf(reply, "msg", QStringLiteral("停止失败")));
        co_return;
    }
    // Done only after the server has agreed; a refused stop leaves the rows on show.
    state_.list.clearRows();
    render();
}

// Packs the ticks, tab and filter for the delete dialog, which does the rest. Nothing touches the
// page after the wait, so no QPointer is needed.
QCoro::Task<> SiteListPage::deleteSelectedSites()
{
    if (!requireSelection(QStringLiteral("请勾选需要删除的站点")))
        co_return;
    SiteDeleteRequest r;
    r.ids = idsOf(state_.list.selection().checkIds());
    r.checkAll = state_.list.selection().checkAll();
    r.uncheckIds = idsOf(state_.list.selection().uncheckIds());
    r.tap = tap();
    // Copied only when the route has the key, so that otherwise the defaults of SiteDeleteRequest
    // stand. The same goes for host_id.
    if (const Json* g = json::find(args_, "gid"))
        r.gid = *g;
    if (const Json* h = json::find(args_, "host_id"))
        r.hostId = *h;
    r.keyword = qtextOf(args_, "keyword");
    r.args = args_;
    co_await showSiteDeleteDialog(this, r);
}

// Offers the groups that open() has read; until then, or after a failed read, state_.groups has
// none to offer.
QCoro::Task<> SiteListPage::moveSitesToGroup()
{
    QPointer<SiteListPage> self(this);
    if (!requireSelection(QStringLiteral("请勾选需要批量分组的站点")))
        co_return;
    QCoro::Task<std::optional<Json>> picking = pickFrom(this, QStringLiteral("选择分组"), QString(), state_.groups);
    std::optional<Json> picked = co_await picking;
    if (!self || !picked)
        co_return;
    Json request = bulkArgs(true);
    request["column"] = "gid";
    request["value"] = intOf(*picked, "id");
    QCoro::Task<Json> call = rpcWebUpdate(request);
    QCoro::Task<std::optional<Json>> step = requestBehindLoading(this, std::move(call), QStringLiteral("分组修改失败"));
    const std::optional<Json> reply = co_await step;
    if (!reply)
        co_return;
    // No tab is named, so the list reopens on the present one; the insert and SSL actions name
    // "task" instead.
    reopen(std::nullopt);
}

// The ticks are checked before the codes are read, so a refused action costs no request. Picking
// and inserting are shared with the link groups in insertIntoSelection(), where false selects the
// code variant.
QCoro::Task<> SiteListPage::insertCodeIntoSites()
{
    if (!requireSelection(QStringLiteral("请勾选需要插入代码的站点")))
        co_return;
    const Json none = Json::object();
    QCoro::Task<Json> call = rpcCodeWebSearch(none);
    QCoro::Task<std::optional<Json>> step =
        requestBehindLoading(this, std::move(call), {.failText = QStringLiteral("代码读取失败"), .failAsInfo = true});
    const std::optional<Json> codes = co_await step;
    if (!codes)
        co_return;
    QCoro::Task<> insert = insertIntoSelection(listOf(*codes, "code_list"), QStringLiteral("选择代码"),
                                               QStringLiteral("暂无代码，请先添加广告和统计代码"),
                                               QStringLiteral("设置广告代码"), false);
    co_await insert;
}

QCoro::Task<> SiteListPage::insertLinkGroupIntoSites()
{
    if (!requireSelection(QStringLiteral("请勾选需要插入内外链的站点")))
        co_return;
    Json search = Json::object();
    search["gid"] = 0;
    QCoro::Task<Json> call = rpcCodeLinkSearch(search);
    QCoro::Task<std::optional<Json>> step =
        requestBehindLoading(this, std::move(call), {.failText = QStringLiteral("链接组读取失败"), .failAsInfo = true});
    const std::optional<Json> links = co_await step;
    if (!links)
        co_return;
    // A link group is known by its number.
    Json list = Json::array();
    // Iterates over copies, because each record is changed and then moved into list.
    for (Json r : listOf(*links, "link_list")) {
        if (!r.is_object())
            continue;
        // Gives the picker a text to show: the group with gid 7 is listed as "7". The gid itself
        // stays in the record, where insertIntoSelection() reads it.
        r["name"] = textOf(r, "gid");
        list.push_back(std::move(r));
    }
    QCoro::Task<> insert = insertIntoSelection(list, QStringLiteral("选择链接组"),
                                               QStringLiteral("暂无链接组，请先添加内链外链"),
                                               QStringLiteral("设置内外链"), true);
    co_await insert;
}

// Items and texts come by value, so they last over both waits. linkGroup decides the key and the
// call together: link_gid goes with rpcCodeLinkInsert, code_id with rpcCodeWebInsert, and neither
// may change alone.
QCoro::Task<> SiteListPage::insertIntoSelection(Json items, QString title, QString emptyText,
                                                       QString busyText, bool linkGroup)
{
    QPointer<SiteListPage> self(this);
    std::optional<Json> picked = co_await pickFrom(this, title, emptyText, items);
    if (!self || !picked)
        co_return;
    Json request = bulkArgs(true);
    if (linkGroup)
        request["link_gid"] = intOf(*picked, "gid");
    else
        request["code_id"] = intOf(*picked, "id");
    QCoro::Task<Json> call = linkGroup ? rpcCodeLinkInsert(request) : rpcCodeWebInsert(request);
    QCoro::Task<std::optional<Json>> step = requestBehindLoading(
        this, std::move(call), {.failText = QStringLiteral("设置失败"), .failAsInfo = true, .loadingText = busyText});
    const std::optional<Json> reply = co_await step;
    if (!reply)
        co_return;
    reopen(Json("task"));
}

QCoro::Task<> SiteListPage::applySslToSelection()
{
    QPointer<SiteListPage> self(this);
    if (!requireSelection(QStringLiteral("请勾选需要开启或续签HTTPS的站点")))
        co_return;
    // Several sites have no common state to show, so the question starts from "no SSL" and 0;
    // applySiteSsl() passes the values read for its one site.
    QCoro::Task<std::optional<std::int64_t>> asking = showSslChoiceDialog(this, false, 0, dialogs.chooseCloudflareAccount);
    std::optional<std::int64_t> choice = co_await asking;
    if (!self || !choice)
        co_return;
    Json request = bulkArgs(true);
    request["ssl_auto"] = *choice;
    QCoro::Task<Json> call = rpcWebSslApply(request);
    QCoro::Task<std::optional<Json>> step = requestBehindLoading(this, std::move(call), QStringLiteral("申请失败"));
    const std::optional<Json> reply = co_await step;
    if (!reply)
        co_return;
    reopen(Json("task"));
}

QCoro::Task<> SiteListPage::clearSelectedSiteTips()
{
    QPointer<SiteListPage> self(this);
    if (!requireSelection(QStringLiteral("请勾选需要清除消息的站点")))
        co_return;
    ConfirmDialogOptions o;
    o.title = QStringLiteral("清除");
    o.message = QStringLiteral("清除所选站点提示消息");
    o.confirmText = QStringLiteral("清除消息");
    const bool yes = co_await askConfirmation(this, o);
    if (!self || !yes)
        co_return;
    // Leaves the tab out of the request, unlike the other bulk requests built here; the ticks and
    // the rest of the filter still go along.
    const Json request = bulkArgs(false);
    QCoro::Task<Json> call = rpcWebTipClear(request);
    QCoro::Task<std::optional<Json>> step =
        requestBehindLoading(this, std::move(call), {.failText = QStringLiteral("清除失败"), .failAsInfo = true});
    const std::optional<Json> reply = co_await step;
    if (!reply)
        co_return;
    reopen(Json("tip"));
}


// Hands the ticked sites over to another page instead of acting on them here. The tab, filter and
// ticks go at the top level, the list's own route arguments whole under "arg".
void SiteListPage::openBatchPage(const QString& route, const QString& refusal)
{
    if (!requireSelection(refusal))
        return;
    // The batch page reopens the list with "arg" on its task tab when its run has started.
    Json a = Json::object();
    a["tap"] = json::s(tap());
    // A missing gid or host_id goes along as null, so both keys are there for the batch page;
    // filterArgs() leaves them out instead.
    a["gid"] = args_.value("gid", Json());
    a["host_id"] = args_.value("host_id", Json());
    // Keeps the name of the route argument; filterArgs() sends the same text to the server as
    // "keywords".
    a["keyword"] = textOf(args_, "keyword");
    state_.list.selection().addTo(a);
    a["arg"] = args_;
    launch(siteListBulkActionsPushRoute(route, a));
}

void SiteListPage::openSqlRunPage()
{
    openBatchPage(QStringLiteral("/site/web_run_sql"), QStringLiteral("请勾选需要执行SQL的站点"));
}

void SiteListPage::openTdkRunPage()
{
    openBatchPage(QStringLiteral("/site/web_run_tdk"), QStringLiteral("请勾选需要设置TDK的站点"));
}
