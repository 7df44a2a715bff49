/*
 * Shows the sites as cards on three tabs, with search, a bulk bar and actions on single cards. The
 * route arguments in args_ hold the tab and filter, from which filterArgs() builds the list and
 * bulk requests; state_.list holds the rows, total, ticks and watched ids. open() reads the first
 * page and the groups, then starts the timer whose ticks run refreshSiteList(), while scrolling
 * brings further pages. Refreshes can move or drop rows during a wait, so row actions keep the
 * site's id and look it up again afterwards.
 */
#include "sites/SiteListPage.h"

#include "core/AppGlobals.h"
#include "core/ServerRpc.h"
#include "core/SiteRpc.h"
#include "servers/CloudflareAccountChooser.h"
#include "servers/PanelLoginInfoDialog.h"
#include "servers/ServerSiteImportDialog.h"
#include "shell/Navigator.h"
#include "sites/SiteAdminLoginDialog.h"
#include "sites/SiteDomains.h"
#include "sites/SiteEditDialog.h"
#include "sites/SitePackageExportDialog.h"
#include "sites/SslChoiceDialog.h"
#include "ui/BulkButtonRow.h"
#include "ui/PageBottomBar.h"
#include "ui/BrowserLinks.h"
#include "ui/CardListBody.h"
#include "ui/ConfirmDialogs.h"
#include "ui/EmptyPlaceholder.h"
#include "ui/FormCheckbox.h"
#include "ui/FormTextField.h"
#include "ui/FramedBox.h"
#include "ui/Guard.h"
#include "ui/StartOn.h"
#include "ui/IconCatalog.h"
#include "ui/Layouts.h"
#include "ui/ListPickerDialog.h"
#include "ui/LoadingReply.h"
#include "ui/Overlay.h"
#include "ui/SelectableText.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/SearchField.h"
#include "ui/Style.h"
#include "ui/TabStrip.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// A tick that finds the last one still waiting for its reply is skipped, see refreshSiteList().
constexpr int kSiteListRefreshMs = 1000;
constexpr int kSiteListSearchWidth = 270;
constexpr int kBulkBarPadding = 8; // above and below wrapped rows together
constexpr int kSiteListTabWidth = 70;
constexpr int kRunningReadLimit = 100; // sites re-read per tick
// Used for the paged reads and for the refresh of page 1 alike, so that new rows put in front
// agree with the order of the pages.
constexpr const char* kOrder = "web.up_time desc";
constexpr int kTipNoticeLines = 14;   // a longer message scrolls inside its question
constexpr int kTipNoticeWidth = 520;
const QMargins kTipTextInsets{0, 5, 0, 0};

constexpr std::uint32_t kSiteListIconImport = 0xE890;
constexpr std::uint32_t kIconDelete = 0xE872;
constexpr std::uint32_t kIconGroup = 0xE892;
constexpr std::uint32_t kIconTdk = 0xE873;
constexpr std::uint32_t kIconSql = 0xE1DB;
constexpr std::uint32_t kSiteListIconCode = 0xE86F;
constexpr std::uint32_t kIconLink = 0xE157;
constexpr std::uint32_t kSiteListIconSsl = 0xE88D;
constexpr std::uint32_t kIconClear = 0xE0B8;
constexpr std::uint32_t kSiteListIconStop = 0xE047;

// Names and labels belong together by index: onTab turns an index into a name and render() a name
// into an index. The empty texts in the constructor follow the same order.
const QStringList kTabs{QStringLiteral("installed"), QStringLiteral("tip"), QStringLiteral("task")};
const QStringList kTabLabels{QStringLiteral("已安装"), QStringLiteral("消息"), QStringLiteral("任务")};

// One site, as the row actions address it: no filter, no "all".
Json oneSite(std::int64_t id)
{
    Json a = Json::object();
    a["check_ids"] = Json::array({id});
    a["check_all"] = false;
    a["uncheck_ids"] = Json::array();
    a["keywords"] = "";
    return a;
}

// A bulk bar button in row: the kit's icon-and-label button.
QWidget* addBarButton(BulkButtonRow* row, std::uint32_t code, const QString& label, const QString& role,
                      const QString& tooltip, std::function<void()> action)
{
    QWidget* b = buildBarButton(code, label, role, tooltip, std::move(action));
    row->addButton(b);
    return b;
}

} // namespace

// The leading :: is needed: inside the initialiser a bare name would mean the member itself, which
// would then be built from its own unset value.
SiteListPage::Dialogs::Dialogs()
    : showServerSiteImportDialog(::showServerSiteImportDialog)
    , showPanelLoginInfoDialog(::showPanelLoginInfoDialog)
    , chooseCloudflareAccount(::chooseCloudflareAccount)
{
}

// state_ is built on the base's rows(), which exists by then because the base is constructed
// first.
SiteListPage::SiteListPage(Json args, QWidget* parent)
    : CardListPage(std::move(args), QStringLiteral("全部网站"), {QStringLiteral("/site/web"), "tap", true}, parent)
    , state_(rows())
{
    // No "tap" reads as the installed tab; the map is written only when the tab changes.
    SiteCardContext ctx;
    // The context points into state_ rather than copying it, so later ticks and group names show
    // on the next repaint. For the same reason state_ has to outlive the use of the delegate.
    ctx.selection = &state_.list.selection();
    ctx.groupNames = &state_.groupNames;
    delegate_ = new SiteCardDelegate(ctx, this);
    cards_ = new SiteCardView;
    cards_->setModel(state_.list.rows());
    cards_->setCardDelegate(delegate_);
    connect(cards_, &SiteCardView::spotClicked, this, &SiteListPage::onSpot);
    connect(cards_, &CardListView::scrollMoved, this, &SiteListPage::maybeLoadMore);
    // A failed next page is tried again once the user scrolls, not on every redraw.
    connect(cards_, &CardListView::scrolledByUser, this, [this] {
        state_.list.retry();
        maybeLoadMore();
    });

    // The frame: tabs and count, then the grid or the empty text of the tab; the header; the bulk bar.
    CardListParts parts{.tabLabels = kTabLabels,
                        .tabWidth = kSiteListTabWidth,
                        .tabColour = st::indigo,
                        .tabsName = QStringLiteral("siteTabs"),
                        .onTab = [this](int i) { launch(switchSiteTab(kTabs[i])); },
                        .grid = cards_,
                        .countName = QStringLiteral("siteCount"),
                        .endTextName = QStringLiteral("loadingMore"),
                        .endBoxName = QStringLiteral("loadingMoreBox"),
                        .endText = QStringLiteral("正在努力加载中..."),
                        .searchHint = QStringLiteral("搜索网站域名、标题..."),
                        .searchWidth = kSiteListSearchWidth,
                        .searchName = QStringLiteral("siteSearch"),
                        .onSearchText = [this](const QString& t) { state_.searchText = t; },
                        .onSearch = [this] { launch(searchSites()); },
                        .actions = buildHeaderActions(),
                        .onTickAll = [this](bool v) { toggleAllSites(v); },
                        .rowsLeadWithTickAll = true,
                        .bulkRows = [this](const BulkBar& bar, FormCheckbox* tickAll) { return buildBulkRows(bar, tickAll); },
                        .refreshMs = kSiteListRefreshMs,
                        .tick = [this] { launch(refreshSiteList()); }};
    // One placeholder for each tab in the order of kTabs; render() counts on it when it picks 1 +
    // tab.
    for (const char* text : {"暂无网站，点击右上角 + 开始建站。", "暂无消息", "暂无执行任务"}) {
        auto* e = new EmptyPlaceholder(QString::fromUtf8(text));
        e->setObjectName(QStringLiteral("emptySites"));
        parts.empties << e;
    }
    buildFrame(std::move(parts));
}

QString SiteListPage::tap() const
{
    return qtextOf(args_, "tap", QStringLiteral("installed"));
}

// Rows read so far against the server's total: 50 rows of 230 read as 50/230.
QString SiteListPage::countLine() const
{
    return QStringLiteral("共发现 %1/%2 个网站").arg(state_.list.rowCount()).arg(state_.list.total());
}

QList<QWidget*> SiteListPage::buildHeaderActions()
{
    QPointer<SiteListPage> self(this);
    // Imported sites show up through the refresh; the dialog's result is not used.
    QWidget* import = buildBarButton(kSiteListIconImport, QStringLiteral("导入"), QStringLiteral("import"), QStringLiteral("导入网站"), [self] {
        // The closure holding self is a temporary that ends with this statement, while the
        // coroutine may still be waiting. So self must not be read after the co_await; the task
        // lives in a local of the coroutine.
        launch([self]() -> QCoro::Task<> {
            if (!self)
                co_return;
            // No server chosen: the dialog lists them all.
            QCoro::Task<std::optional<Json>> dialog = self->dialogs.showServerSiteImportDialog(self, Json());
            co_await dialog;
        });
    });
    QList<QWidget*> actions{import};

    QPushButton* build = buildFilledButton(QStringLiteral("建站"), st::indigoAccent, [self] {
        if (!self)
            return;
        // Set before the push, so that what opens at "/" finds the menu choice in place.
        AppGlobals::selectedMenuIndex = 0;
        AppGlobals::selectedSubMenuIndex = 0;
        if (Navigator* nav = Navigator::current())
            nav->pushAndClear(QStringLiteral("/"));
    });
    build->setIcon(icons::qicon(icon::add, 18, st::white));
    build->setToolTip(QStringLiteral("开始建站"));
    build->setProperty("role", QStringLiteral("build"));
    actions << build;
    return actions;
}

// Builds both button rows at once. Their order is fixed by render(), which asks for row 1 on the
// task tab and row 0 on the others.
QList<QWidget*> SiteListPage::buildBulkRows(const BulkBar& bulk, FormCheckbox* tickAll)
{
    QPointer<SiteListPage> self(this);
    PageBottomBar* bar = bulk.bar;
    QHBoxLayout* lay = bulk.row;

    auto* sel = new BulkButtonRow;
    sel->addLead(tickAll);
    addBarButton(sel, kIconDelete, QStringLiteral("删除"), QStringLiteral("delete"), {},
                 startOn(self, &SiteListPage::deleteSelectedSites));
    addBarButton(sel, kIconGroup, QStringLiteral("分组"), QStringLiteral("group"), QStringLiteral("批量分组"),
                 startOn(self, &SiteListPage::moveSitesToGroup));
    addBarButton(sel, kIconTdk, QStringLiteral("设置TDK"), QStringLiteral("tdk"), QStringLiteral("设置TDK"), [self] {
        if (self)
            self->openTdkRunPage();
    });
    addBarButton(sel, kIconSql, QStringLiteral("执行SQL"), QStringLiteral("sql"), QStringLiteral("批量执行sql"), [self] {
        if (self)
            self->openSqlRunPage();
    });
    addBarButton(sel, kSiteListIconCode, QStringLiteral("广告代码"), QStringLiteral("code"), QStringLiteral("插入广告或代码"),
                 startOn(self, &SiteListPage::insertCodeIntoSites));
    addBarButton(sel, kIconLink, QStringLiteral("内链外链"), QStringLiteral("link"), QStringLiteral("插入内外链"),
                 startOn(self, &SiteListPage::insertLinkGroupIntoSites));
    addBarButton(sel, kSiteListIconSsl, QStringLiteral("SSL证书"), QStringLiteral("ssl"), QStringLiteral("开通https访问"),
                 startOn(self, &SiteListPage::applySslToSelection));
    // Kept in a member because render() shows it on the message tab alone.
    clearTipsButton_ = addBarButton(sel, kIconClear, QStringLiteral("清除消息"), QStringLiteral("clearTips"), {},
                                    startOn(self, &SiteListPage::clearSelectedSiteTips));

    auto* task = new BulkButtonRow;
    addBarButton(task, kSiteListIconStop, QStringLiteral("全部停止"), QStringLiteral("stopAll"), {},
                 startOn(self, &SiteListPage::confirmStopAllTasks));
    // Short of room the buttons wrap, and the bar grows to hold their rows.
    for (BulkButtonRow* r : {sel, task})
        connect(r, &BulkButtonRow::heightNeeded, bar, [bar, lay, r](int h) {
            if (!r->isVisibleTo(bar))
                return; // the other tab's row
            const QMargins m = lay->contentsMargins();
            // The row's need plus margins and padding, but at least the standard bar height. With
            // zero margins h = 70 asks for 78, which counts only if bottomBarHeight is smaller.
            const int want = std::max(st::bottomBarHeight, h + m.top() + m.bottom() + kBulkBarPadding);
            if (bar->height() != want)
                bar->setFixedHeight(want);
        });
    return {sel, task};
}

// Brings the frame in line with args_ and state_.list; call it after changing either.
void SiteListPage::render()
{
    const QString t = tap();
    const int tab = int(kTabs.indexOf(t));
    // Position 0 is the grid and 1 to 3 are the empty texts. The task tab without rows has tab 2
    // and gives 3. An unknown tab name gives -1, which max() lifts to 0, so the text of the
    // installed tab appears.
    const int shown = state_.list.rowCount() > 0 ? 0 : 1 + std::max(0, tab);
    const bool rowChanged = showFrame({.tab = tab,
                                       .count = countLine(),
                                       .shown = shown,
                                       .endShown = state_.list.rowCount() < state_.list.total(),
                                       .allTicked = state_.list.selection().isAll(),
                                       .bulkRow = t == QLatin1String("task") ? 1 : 0});
    // While hidden, the row's height requests were ignored by the heightNeeded handler, so it has
    // to be arranged again now that it shows.
    if (rowChanged)
        static_cast<BulkButtonRow*>(bulkStack()->currentWidget())->arrange(); // the bar takes this row's height
    // isVisibleTo() gives the button's state within its row even while that row is hidden, so
    // setVisible() is called only on a real change.
    if (clearTipsButton_->isVisibleTo(bulkStack()->widget(0)) != (t == QLatin1String("tip")))
        clearTipsButton_->setVisible(t == QLatin1String("tip"));
    // A short page can leave room below the last card with no scrolling at all, so each redraw
    // also asks whether the next page is due.
    maybeLoadMore();
}

// QCoro tasks start when called, so the sites and the groups are requested side by side and only
// then awaited in turn.
QCoro::Task<> SiteListPage::open()
{
    QPointer<SiteListPage> self(this);
    showLoadingOverlay();
    QCoro::Task<bool> load = loadSiteListPage(1);
    QCoro::Task<Json> groupsTask = rpcWebGroupSearch();
    co_await load;
    // The overlay is not owned by the page, so the early exits have to close it as well.
    if (!self) {
        closeLoadingOverlay();
        co_return;
    }
    Json groups = co_await groupsTask;
    if (!self) {
        closeLoadingOverlay();
        co_return;
    }
    // A failed read of the groups costs only their names: the sites still show and the timer still
    // starts.
    if (!isOk(groups)) {
        showErrorToast(qtextOf(groups, "msg", QStringLiteral("分组读取失败")));
    } else {
        state_.groups = listOf(groups, "group_list");
        state_.groupNames.clear();
        for (const Json& g : state_.groups)
            state_.groupNames[intOf(g, "id")] = qtextOf(g, "name");
        // The delegate reads the names from groupNames and no row has changed, so the view has to
        // be told to repaint.
        cards_->viewport()->update();
    }
    render();
    closeLoadingOverlay();
    // Started last, so that ticks begin after the first load is over.
    refreshTimer_.start();
}

// The common base of the list and bulk requests. gid and host_id are sent only if the route has
// them, and the route's "keyword" goes out as "keywords".
Json SiteListPage::filterArgs(bool withTap) const
{
    Json a = Json::object();
    if (withTap)
        a["tap"] = json::s(tap());
    if (const Json* g = json::find(args_, "gid"))
        a["gid"] = *g;
    if (const Json* h = json::find(args_, "host_id"))
        a["host_id"] = *h;
    a["keywords"] = textOf(args_, "keyword");
    return a;
}

// Takes filter and ticks as they are at the call. The bulk actions call it after their dialog has
// closed, so changes made while it was open are included.
Json SiteListPage::bulkArgs(bool withTap) const
{
    Json a = filterArgs(withTap);
    state_.list.selection().addTo(a);
    return a;
}

Json SiteListPage::searchArgs(std::int64_t page) const
{
    Json a = filterArgs(true);
    a["page"] = page;
    a["limit"] = state_.list.pageSize();
    a["order_by"] = kOrder;
    return a;
}

// Supplies what the paged list leaves open: how a page is requested and which records are taken.
// Page 1 restarts the list; no page means the next one, as maybeLoadMore() asks. A request that
// was not sent or was overtaken counts as true, since nothing went wrong.
QCoro::Task<bool> SiteListPage::loadSiteListPage(std::optional<std::int64_t> page)
{
    // A reload from page 1 always goes out; a further page waits for the one under way.
    PagedList::Request request{.restart = page && *page == 1, .page = page, .failText = QStringLiteral("网站读取失败")};
    request.started = [this](const PagedList::Ticket& t) {
        if (t.fromStart)
            cards_->viewport()->update();
    };
    request.send = [this](std::int64_t p) { return rpcWebSearch(searchArgs(p)); };
    request.take = [this](const Json& reply, const PagedList::Ticket&) -> std::optional<Json> {
        Json fresh = state_.list.unseen(listOf(reply, "web_list"));
        // A msg marks a site with work under way. Its id is watched, so that refreshSiteList()
        // reads it again until the msg is empty.
        for (const Json& r : fresh)
            if (!textOf(r, "msg").empty())
                state_.list.watch(intOf(r, "id"));
        return fresh;
    };
    const PagedList::Outcome o = co_await state_.list.load(this, std::move(request));
    // Has to come first: with the page gone, neither render() nor a member may be touched.
    if (o.gone())
        co_return false;
    // Not sent (a failed next page waits for a scroll) or outdated by a newer reload: nothing to show.
    if (o.kind == PagedList::Outcome::NotSent || o.kind == PagedList::Outcome::Stale)
        co_return true;
    render();
    co_return o.loaded();
}

// One tick of the timer. It reads page 1 again; the task tab takes that page as its new rows,
// while the other tabs put new sites in front and then read the watched ids to update their cards
// in place. tickRunning keeps ticks from overlapping when a reply takes longer than the interval,
// so each exit with the page alive has to clear it.
QCoro::Task<> SiteListPage::refreshSiteList()
{
    QPointer<SiteListPage> self(this);
    if (state_.tickRunning)
        co_return;
    state_.tickRunning = true;
    PagedList& paged = state_.list;
    // Taken before the wait. If the list is reloaded meanwhile, for another tab or keyword, the
    // generation no longer matches and this reply is dropped.
    const std::uint64_t generation = paged.generation();
    // Marks when the request went out and is passed on with the total, which may be out of date by
    // the time the reply is here.
    const std::uint64_t seq = paged.stamp();
    const Json request = searchArgs(1);
    Json reply = co_await rpcWebSearch(request);
    if (!self)
        co_return;
    // A failed read is passed over without a toast; the next tick tries again.
    if (!isOk(reply) || generation != paged.generation()) {
        state_.tickRunning = false;
        co_return;
    }
    const Json list = json::takeList(reply, "web_list");
    if (tap() == QLatin1String("task")) {
        paged.replaceWithFirstPage(list, intOf(reply, "total"), seq);
        render();
        state_.tickRunning = false;
        co_return;
    }
    // Sites new on page 1 are watched from here as well, not just those read by
    // loadSiteListPage(). An id is required, since the watched ids are sent back to the server.
    for (const Json& r : list)
        if (r.is_object() && !textOf(r, "id").empty() && !textOf(r, "msg").empty())
            paged.watch(intOf(r, "id"));
    paged.prependNew(list);
    paged.setTotal(intOf(reply, "total"), seq);
    render();

    if (!paged.watched().empty()) {
        const std::vector<std::int64_t>& watched = paged.watched();
        Json ids = Json::array();
        // Takes the first 100 ids only. With 130 watched, the last 30 wait until some of those
        // before them have ended and been unwatched.
        for (size_t i = 0; i < watched.size() && i < size_t(kRunningReadLimit); ++i)
            ids.push_back(watched[i]);
        Json again = Json::object();
        again["page"] = 1;
        again["limit"] = kRunningReadLimit;
        again["tap"] = "";
        again["ids"] = ids;
        Json running = co_await rpcWebSearch(again);
        if (!self)
            co_return;
        // Compared once more, because the second wait gives a tab switch or search another chance
        // to reload the list.
        if (isOk(running) && generation == paged.generation()) {
            const Json read = json::takeList(running, "web_list");
            std::vector<std::int64_t> ended;
            // Ended means listed here and without a msg. A watched site that is not among the rows
            // stays watched.
            for (const Json& r : read)
                if (r.is_object() && state_.list.rows()->rowOf(textOf(r, "id")) >= 0 && textOf(r, "msg").empty())
                    ended.push_back(intOf(r, "id"));
            paged.updateShown(read); // in place; only rows that differ are announced
            // A site whose task has ended is running no more: 全选 is refused only while a task really runs, and
            // the ids still running get their turn among the ones read again.
            paged.unwatch(ended);
            render();
        }
    }
    state_.tickRunning = false;
}

// The tab goes into args_ first, because both render() and the reload read it from there through
// tap(). Drawing before the reload marks the new tab at once.
QCoro::Task<> SiteListPage::switchSiteTab(QString t)
{
    args_["tap"] = json::s(t);
    render();
    QCoro::Task<> reload = reloadBehindLoading();
    co_await reload;
}

// Typing changes only state_.searchText; it becomes the keyword here. Until then paging and
// refreshes go on with the old keyword. Empty text is refused and leaves the list as it is.
QCoro::Task<> SiteListPage::searchSites()
{
    if (state_.searchText.isEmpty()) {
        showInfoToast(QStringLiteral("请输入网站域名或标题"));
        co_return;
    }
    args_["keyword"] = json::s(state_.searchText);
    state_.list.selection().setSearchedKeyword(state_.searchText);
    QCoro::Task<> reload = reloadBehindLoading();
    co_await reload;
}

QCoro::Task<> SiteListPage::reloadBehindLoading()
{
    showLoadingOverlay();
    QCoro::Task<bool> load = loadSiteListPage(1);
    co_await load;
    // The form closes after the reload, the page gone or not.
    closeLoadingOverlay();
}

// render() calls this and a finished load calls render(), so pages keep coming until the end of
// the cards is out of reach or the list wants no more. Both tests therefore have to stay ahead of
// the launch.
void SiteListPage::maybeLoadMore()
{
    if (!cards_ || !state_.list.wantsMore())
        return;
    if (!cards_->endInReach())
        return;
    QPointer<SiteListPage> self(this);
    launch([self]() -> QCoro::Task<> {
        if (self)
            co_await self->loadSiteListPage();
    });
}

void SiteListPage::toggleSiteTick(int row)
{
    if (row < 0 || row >= state_.list.rowCount())
        return;
    state_.list.selection().toggle(state_.list.rows()->record(row));
    // Only the ticked card is repainted; render() then brings the tick-all box into line.
    cards_->viewport()->update(cards_->cardRect(row));
    render();
}

void SiteListPage::toggleAllSites(bool value)
{
    // An empty list is refused first. Otherwise tickAll() is told whether a site is still watched,
    // and its false result brings the second refusal.
    if (state_.list.total() == 0)
        showInfoToast(QStringLiteral("暂无网站，不支持全选。"));
    else if (!state_.list.tickAll(value, !state_.list.watched().empty()))
        showInfoToast(QStringLiteral("任务执行中 不支持全选"));
    cards_->viewport()->update();
    // Needed after a refusal too: it sets the box the user has just clicked back to the real state
    // of the selection.
    render();
}

// Rows are found by the id as text, hence to_string. The site may have left the list by now, so
// callers that write the record back first test it for being empty.
Json SiteListPage::recordOf(std::int64_t id) const
{
    const RecordTableModel* rows = state_.list.rows();
    return rows->record(rows->rowOf(std::to_string(id)));
}

// A row out of range gives a null Json instead of reaching the model.
Json SiteListPage::recordAt(int row) const
{
    if (row < 0 || row >= state_.list.rowCount())
        return Json();
    return state_.list.rows()->record(row);
}

// The row number holds only at the moment of the click, so the actions turn it into a record or id
// before their first wait. There is no default case, which lets the compiler's switch warning
// point out a Spot added later and not handled here.
void SiteListPage::onSpot(int row, sitecard::Spot spot)
{
    using sitecard::Spot;
    switch (spot) {
    case Spot::Tick:
        toggleSiteTick(row);
        return;
    case Spot::Files:
        launch(openSiteFiles(row));
        return;
    case Spot::Group:
        launch(changeSiteGroup(row));
        return;
    case Spot::Clear:
        launch(clearSiteTip(row));
        return;
    case Spot::Message:
        launch(showSiteTip(row));
        return;
    case Spot::Stop:
        launch(confirmStopSiteTask(row));
        return;
    case Spot::Panel:
        launch(openSitePanel(row));
        return;
    case Spot::Home:
        openInBrowser(computeSiteUrls(recordAt(row)).home);
        return;
    case Spot::Admin:
        launch(openSiteAdminLogin(row));
        return;
    case Spot::Ssl:
        launch(applySiteSsl(row));
        return;
    case Spot::Export:
        launch(exportSitePackage(row));
        return;
    case Spot::PanelBar: {
        // Opens the login info straight from the row's host_id, whereas Spot::Panel first asks the
        // server whether the panel is still being installed.
        const std::int64_t host = intOf(recordAt(row), "host_id");
        launch(dialogs.showPanelLoginInfoDialog(this, host));
        return;
    }
    case Spot::Edit:
        launch(editSite(row));
        return;
    case Spot::None:
    case Spot::Domains:
        return;
    }
}

// ---- row actions ----------------------------------------------------------------------------------------

QCoro::Task<> SiteListPage::openSiteFiles(int row)
{
    QPointer<SiteListPage> self(this);
    const Json site = recordAt(row);
    Navigator* nav = Navigator::current();
    if (!site.is_object() || !nav)
        co_return;
    const std::optional<Json> arg = site;
    QCoro::Task<Json> pushed = nav->push(QStringLiteral("/site/web_detail"), arg);
    co_await pushed;
}

// The counterpart of moveSitesToGroup() for one card: it names a single site and changes that row,
// so the list is not reopened.
QCoro::Task<> SiteListPage::changeSiteGroup(int row)
{
    QPointer<SiteListPage> self(this);
    const Json tapped = recordAt(row);
    const std::int64_t id = intOf(tapped, "id");
    if (id <= 0)
        co_return;
    // The site's own group is the chosen row; a group the list does not hold leaves none chosen.
    ListPickerOptions options;
    options.selectedValue = QString::number(intOf(tapped, "gid"));
    QCoro::Task<std::optional<Json>> picking =
        showListPickerDialog(this, QStringLiteral("选择分组"), nullptr, state_.groups, std::move(options));
    std::optional<Json> picked = co_await picking;
    if (!self || !picked)
        co_return;
    Json request = oneSite(id);
    request["tap"] = "";
    request["column"] = "gid";
    request["value"] = intOf(*picked, "id");
    QCoro::Task<Json> call = rpcWebUpdate(request);
    QCoro::Task<std::optional<Json>> step = requestBehindLoading(this, std::move(call), QStringLiteral("分组修改失败"));
    const std::optional<Json> reply = co_await step;
    if (!reply)
        co_return;
    // Read again after the waits, because tapped is an old copy by now and writing it back could
    // undo what a refresh has brought in.
    Json site = recordOf(id);
    if (site.is_object() && !site.empty()) {
        site["gid"] = intOf(*picked, "id");
        state_.list.replace(site);
    }
    render();
}

QCoro::Task<> SiteListPage::clearSiteTip(int row)
{
    const std::int64_t id = intOf(recordAt(row), "id");
    if (id <= 0)
        co_return;
    co_await clearTipOf(id);
}

QCoro::Task<> SiteListPage::showSiteTip(int row)
{
    QPointer<SiteListPage> self(this);
    const Json site = recordAt(row);
    const std::int64_t id = intOf(site, "id");
    const QString tip = qtextOf(site, "tip");
    if (id <= 0 || tip.isEmpty())
        co_return;
    // A backend's message may be a long error text: it wraps, scrolls past a screenful and can be copied.
    auto* text = new SelectableText(tip);
    text->setObjectName(QStringLiteral("siteTipText"));
    text->setPixelSize(st::textBody);
    text->setWeight(QFont::Bold);
    text->setColor(st::black87);
    text->setMaxLines(kTipNoticeLines);
    text->setPreferredWidth(kTipNoticeWidth);
    auto* content = new QWidget;
    QVBoxLayout* col = lay::column(content);
    col->setContentsMargins(kTipTextInsets); // where a one-line message would sit, 5 below the title
    col->addWidget(text);
    ConfirmDialogOptions o;
    o.title = QStringLiteral("提示消息");
    o.content = content;
    o.confirmText = QStringLiteral("清除");
    // Only the id goes along: the record may be replaced or dropped by a refresh while the question is open.
    const DialogAction clear = [self, id](DialogSheet* notice) {
        // The property stops a second tap from sending the request again. It is not reset, because
        // clearSiteTipFromNotice() closes the notice whether or not the clearing worked.
        if (!self || !notice || notice->property("clearing").toBool())
            return;
        notice->setProperty("clearing", true);
        launch(self->clearSiteTipFromNotice(id, notice));
    };
    QCoro::Task<std::optional<Json>> asking = showConfirmDialog(this, clear, o);
    co_await asking;
}

QCoro::Task<> SiteListPage::clearSiteTipFromNotice(std::int64_t id, QPointer<DialogSheet> notice)
{
    QPointer<SiteListPage> self(this);
    co_await clearTipOf(id);
    if (!self || !notice)
        co_return;
    // The user may have closed the notice during the request, so it is finished only if that has
    // not happened yet.
    if (!notice->isFinished())
        notice->finish(std::nullopt);
}

// Shared by the card's clear spot and the notice. On the message tab the site leaves the list; on
// the others its card stays and only the tip is emptied.
QCoro::Task<> SiteListPage::clearTipOf(std::int64_t id)
{
    QPointer<SiteListPage> self(this);
    const std::uint64_t seq = state_.list.stamp();
    const Json request = oneSite(id);
    QCoro::Task<Json> call = rpcWebTipClear(request);
    QCoro::Task<std::optional<Json>> step =
        requestBehindLoading(this, std::move(call), {.failText = QStringLiteral("清除失败"), .failAsInfo = true});
    const std::optional<Json> reply = co_await step;
    if (!reply)
        co_return;
    // The tab is read after the wait, so the branch fits what is shown now and not what was shown
    // at the tap.
    if (tap() == QLatin1String("tip")) {
        // A refresh may have dropped the row already; then the total must not be lowered for it
        // again.
        if (state_.list.rows()->rowOf(std::to_string(id)) >= 0) {
            state_.list.remove(id);
            // A total read by a list request sent after this one already leaves the site out.
            state_.list.lowerTotal(seq);
        }
    } else {
        Json site = recordOf(id);
        if (!site.empty()) {
            site["tip"] = "";
            state_.list.replace(site);
        }
    }
    render();
}

QCoro::Task<> SiteListPage::confirmStopSiteTask(int row)
{
    QPointer<SiteListPage> self(this);
    const std::int64_t id = intOf(recordAt(row), "id");
    if (id <= 0)
        co_return;
    ConfirmDialogOptions o;
    o.title = QStringLiteral("停止任务");
    o.message = QStringLiteral("是否停止执行当前任务？");
    o.confirmText = QStringLiteral("停止任务");
    const bool yes = co_await askConfirmation(this, o);
    if (!self || !yes)
        co_return;
    Json request = Json::object();
    request["check_ids"] = Json::array({id});
    request["keywords"] = "";
    Json reply = co_await rpcWebTaskStop(request);
    if (!self)
        co_return;
    if (!isOk(reply)) {
        showInfoToast(qtextOf(reply, "msg", QStringLiteral("停止失败")));
        co_return;
    }
    // Only the row goes here; the total is corrected by the next refresh, which takes the server's
    // figure.
    state_.list.remove(id);
    render();
}

QCoro::Task<> SiteListPage::openSitePanel(int row)
{
    QPointer<SiteListPage> self(this);
    const std::int64_t host = intOf(recordAt(row), "host_id");
    Json request = Json::object();
    request["host_id"] = host;
    QCoro::Task<Json> call = rpcHostGet(request);
    // The form stays up while the panel is still being installed: that notice takes its place.
    QCoro::Task<std::optional<Json>> step =
        requestBehindLoading(this, std::move(call), {.failText = QStringLiteral("服务器读取失败"), .keepOpen = true});
    const std::optional<Json> reply = co_await step;
    if (!reply)
        co_return;
    const std::int64_t bt = intOf(mapOf(*reply, "host"), "bt_status");
    // 0 and -1 are treated as an installation still under way; other values open the dialog.
    if (bt == 0 || bt == -1) {
        showInfoToast(QStringLiteral("正在安装宝塔，请稍等。"));
        co_return;
    }
    // keepOpen left the overlay up after the good reply, so it has to go before the dialog opens.
    closeLoadingOverlay();
    QCoro::Task<> dialog = dialogs.showPanelLoginInfoDialog(this, host);
    co_await dialog;
}

// Reads the site's present SSL state, asks with it, then sends one of two requests: choice 0
// closes SSL, and other choices go out as ssl_auto in an apply request.
QCoro::Task<> SiteListPage::applySiteSsl(int row)
{
    QPointer<SiteListPage> self(this);
    const std::int64_t id = intOf(recordAt(row), "id");
    if (id <= 0)
        co_return;
    Json get = Json::object();
    get["web_id"] = id;
    QCoro::Task<Json> reading = rpcWebSslGet(get);
    QCoro::Task<std::optional<Json>> readStep = requestBehindLoading(
        this, std::move(reading),
        {.failText = QStringLiteral("读取失败"), .failAsInfo = true, .loadingText = QStringLiteral("同步获取最新状态")});
    const std::optional<Json> state = co_await readStep;
    if (!state)
        co_return;
    const bool ssl = boolOf(*state, "ssl");
    const std::int64_t last = intOf(*state, "ssl_auto");
    // The card keeps what was read, even when the question is then closed.
    Json site = recordOf(id);
    if (!site.empty()) {
        site["ssl"] = ssl;
        site["ssl_auto"] = last;
        state_.list.replace(site);
    }
    // Named first: GCC 12 destroys temporaries of a co_await expression twice.
    QCoro::Task<std::optional<std::int64_t>> asking = showSslChoiceDialog(this, ssl, last, dialogs.chooseCloudflareAccount);
    std::optional<std::int64_t> choice = co_await asking;
    if (!self || !choice)
        co_return;
    Json close = Json::object();
    close["web_id"] = id;
    Json apply = oneSite(id);
    apply["tap"] = "";
    apply["ssl_auto"] = *choice;
    QCoro::Task<Json> call = *choice == 0 ? rpcWebSslClose(close) : rpcWebSslApply(apply);
    QCoro::Task<std::optional<Json>> step = requestBehindLoading(this, std::move(call), QStringLiteral("操作失败"));
    const std::optional<Json> reply = co_await step;
    if (!reply)
        co_return;
    // Looked up again, since the copy made before the question may be out of date or the row gone.
    site = recordOf(id);
    if (!site.empty()) {
        // The card shows the result at once: closing clears the flag, applying sets a msg. The
        // server's record replaces both when the watched ids are next read.
        if (*choice == 0)
            site["ssl"] = false;
        else
            site["msg"] = "即将申请或续签SSL证书";
        state_.list.replace(site);
    }
    // Makes refreshSiteList() read the site again. While an id is watched, ticking all sites is
    // refused, until a read brings it back without a msg.
    state_.list.watch(id);
    render();
}

QCoro::Task<> SiteListPage::editSite(int row)
{
    QPointer<SiteListPage> self(this);
    const Json site = recordAt(row);
    const std::int64_t id = intOf(site, "id");
    if (id <= 0)
        co_return;
    // The dialog reads the site afresh by its id.
    const Json byId{{"id", id}};
    std::optional<Json> saved = co_await showSiteEditDialog(this, byId);
    if (!self || !saved || !saved->is_object())
        co_return;
    state_.list.watch(id);
    Json next = *saved;
    // The saved record takes the place of the whole row, so the row's id and its present host_name
    // are set on it first.
    next["id"] = id;
    next["host_name"] = textOf(recordOf(id), "host_name");
    next["msg"] = "即将替换整站域名";
    state_.list.replace(next);
    render();
}

QCoro::Task<> SiteListPage::exportSitePackage(int row)
{
    QPointer<SiteListPage> self(this);
    const std::int64_t id = intOf(recordAt(row), "id");
    if (id <= 0)
        co_return;
    const Json byId{{"id", id}};
    const std::optional<Json> exported = co_await showSitePackageExportDialog(this, byId);
    // Any result counts as a started export; its content is not used.
    if (!self || !exported)
        co_return;
    state_.list.watch(id);
    Json site = recordOf(id);
    if (!site.empty()) {
        site["msg"] = "准备生成站包，导出成功后点击左侧导航栏开始按钮查看本地站包。";
        state_.list.replace(site);
    }
    render();
}

QCoro::Task<> SiteListPage::openSiteAdminLogin(int row)
{
    QPointer<SiteListPage> self(this);
    const Json site = recordAt(row);
    const std::int64_t id = intOf(site, "id");
    if (id <= 0)
        co_return;
    std::optional<Json> updated = co_await showSiteAdminLoginDialog(this, site);
    // An empty record means that nothing was changed, so the row stays as it is.
    if (!self || !updated || !updated->is_object() || updated->empty())
        co_return;
    Json next = *updated;
    // As in editSite(), the id and host_name are carried over to the new row, but no msg is set
    // and the site is not watched.
    next["id"] = id;
    next["host_name"] = textOf(recordOf(id), "host_name");
    state_.list.replace(next);
    render();
}
