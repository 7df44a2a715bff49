/*
 * Shows articles as cards under three tabs, drafts, published and tasks, and keeps running ones up
 * to date. Full loads go through the paged list in state_, which calls back to build the request
 * and to sort the reply into rows; a timer re-reads the watched articles, or the whole task list
 * on the task tab. Changes to rows, totals or ticks are followed by render(), which updates the
 * frame, may restart the timer and may ask for the next page. The page can close during a wait, so
 * coroutines hold a guarded pointer and check it before touching members.
 */
#include "articles/ArticleListPage.h"

#include "articles/AiWritingDialog.h"
#include "articles/AiWritingSettingsDialog.h"
#include "articles/ArticleExportDialog.h"
#include "articles/ArticleImportDialog.h"
#include "articles/PublishSettingsDialog.h"
#include "core/ArticleRpc.h"
#include "shell/Navigator.h"
#include "ui/CardListBody.h"
#include "ui/PageBottomBar.h"
#include "ui/EmptyPlaceholder.h"
#include "ui/FormCheckbox.h"
#include "ui/FormTextField.h"
#include "ui/FramedBox.h"
#include "ui/Guard.h"
#include "ui/StartOn.h"
#include "ui/IconCatalog.h"
#include "ui/Layouts.h"
#include "ui/Overlay.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/SearchField.h"
#include "ui/Style.h"
#include "ui/TabStrip.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

namespace {

// Time between two refresh ticks. A tick that comes while the previous refresh still waits for its
// reply is skipped through refreshBusy.
constexpr int kRefreshMs = 2000;
constexpr int kSearchWidth = 240;
constexpr int kTabWidth = 64;
constexpr int kWatchReadLimit = 100; // ids re-read per refresh

constexpr std::uint32_t kIconImport = 0xE890;
constexpr std::uint32_t kIconPublish = 0xE051;
constexpr std::uint32_t kIconExport = 0xE2C4;
constexpr std::uint32_t kIconCategory = 0xE892;
constexpr std::uint32_t kIconImage = 0xE3F4;
constexpr std::uint32_t kIconCode = 0xE86F;
constexpr std::uint32_t kIconStop = 0xE047;

// Rows are looked up by id text, so a numeric id has to pass through here before rowOf() can find
// it.
std::string idText(std::int64_t id)
{
    return std::to_string(id);
}

} // namespace

// The :: picks the free dialog functions; the plain names would mean the members themselves, which
// are not yet initialised at this point.
ArticleListPage::Dialogs::Dialogs()
    : showAiWritingDialog(::showAiWritingDialog)
    , showAiWritingSettingsDialog(::showAiWritingSettingsDialog)
    , showPublishSettingsDialog(::showPublishSettingsDialog)
    , showArticleImportDialog(::showArticleImportDialog)
    , showArticleExportDialog(::showArticleExportDialog)
{
}

// Builds the cards, the frame and their connections but sends no request; the first load and the
// timer start belong to open().
ArticleListPage::ArticleListPage(Json args, QWidget* parent)
    : CardListPage(std::move(args), QStringLiteral("全部文章"), {QStringLiteral("/article"), "status", false}, parent)
    , state_(rows())
{
    // This "status" is a tab index, not an article status as the backend counts them. Values
    // outside the tabs are pulled in: 7 opens the tasks, -1 the drafts.
    if (json::find(args_, "status"))
        state_.tab = int(std::clamp<std::int64_t>(intOf(args_, "status"), 0, 2));

    // The delegate keeps a pointer to the selection, so the selection must stay the same object as
    // long as the cards are drawn. Clearing or toggling it in place is fine.
    delegate_ = new ArticleCardDelegate(&state_.list.selection(), this);
    cards_ = new ArticleCardView;
    cards_->setModel(state_.list.rows());
    cards_->setCardDelegate(delegate_);
    connect(cards_, &ArticleCardView::spotClicked, this, &ArticleListPage::onSpot);
    connect(cards_, &CardListView::scrollMoved, this, &ArticleListPage::maybeLoadMore);
    // A failed next page is tried again once the user scrolls, not on every redraw.
    connect(cards_, &CardListView::scrolledByUser, this, [this] {
        state_.list.retry();
        maybeLoadMore();
    });

    auto* empty = new EmptyPlaceholder(QStringLiteral("暂无文章，点击右上角写文章。"));
    empty->setObjectName(QStringLiteral("emptyArticles"));
    // The task tab has its own loader because its rows come from another call. Typing merely
    // stores the search text; it takes effect when a search or a tab change loads the list from
    // the start.
    buildFrame({.tabLabels = {QStringLiteral("草稿"), QStringLiteral("已发布"), QStringLiteral("任务")},
                .tabWidth = kTabWidth,
                .tabColour = st::indigoAccent,
                .tabsName = QStringLiteral("articleTabs"),
                .onTab = [this](int i) { launch(i == 2 ? openArticleTaskTab() : openArticleTab(i)); },
                .grid = cards_,
                .empties = {empty},
                .countName = QStringLiteral("articleCount"),
                .endTextName = QStringLiteral("articleEndText"),
                .endBoxName = QStringLiteral("articleEndBox"),
                .searchHint = QStringLiteral("搜索文章关键词..."),
                .searchWidth = kSearchWidth,
                .searchName = QStringLiteral("articleSearch"),
                .onSearchText = [this](const QString& t) { state_.searchText = t; },
                .onSearch = [this] { launch(searchArticles()); },
                .actions = buildHeaderActions(),
                .onTickAll = [this](bool v) { toggleSelectAllArticles(v); },
                .bulkRows = [this](const BulkBar&, FormCheckbox*) { return buildBulkRows(); },
                .refreshMs = kRefreshMs,
                .tick = [this] { launch(refreshRunningArticles()); }});
}

// Loaded rows stand before the total: 20 drafts loaded out of 135 give "共发现 20/135 篇文章".
QString ArticleListPage::countLine() const
{
    return QStringLiteral("共发现 %1/%2 %3")
        .arg(state_.list.rowCount())
        .arg(state_.list.total())
        .arg(state_.tab == 2 ? QStringLiteral("个任务") : QStringLiteral("篇文章"));
}

// An empty text means the list is complete, and render() then hides the end box. The task tab has
// no further pages to wait for, so it states its limit instead of promising more.
QString ArticleListPage::endLine() const
{
    if (state_.list.rowCount() >= state_.list.total())
        return {};
    if (state_.tab == 2)
        return QStringLiteral("最多显示1000个任务 共有 %1 个任务正在执行").arg(state_.list.total());
    return QStringLiteral("正在努力加载中...");
}

QList<QWidget*> ArticleListPage::buildHeaderActions()
{
    QPointer<ArticleListPage> self(this);
    QList<QWidget*> actions{buildBarButton(kIconImport, QStringLiteral("导入"), QStringLiteral("import"),
                                           QStringLiteral("导入文章"), [this] { launch(importArticles()); })};

    QPushButton* write = buildFilledButton(QStringLiteral("写文章"), st::indigoAccent, [self] {
        if (self)
            launch(self->writeNewArticles());
    });
    write->setIcon(icons::qicon(icon::edit, 18, st::white));
    write->setProperty("role", QStringLiteral("write"));
    actions << write;
    return actions;
}

// The order of the two rows matters: render() picks them by index, 0 for the article actions and 1
// for the task action. The buttons start their action through a guarded pointer to the page.
QList<QWidget*> ArticleListPage::buildBulkRows()
{
    QPointer<ArticleListPage> self(this);
    auto* articles = new QWidget;
    QHBoxLayout* al = lay::row(articles, st::gapIcon);
    al->addWidget(buildBarButton(icon::deleteIcon, QStringLiteral("删除"), QStringLiteral("delete"), {}, startOn(self, &ArticleListPage::confirmDeleteTickedArticles)));
    al->addWidget(buildBarButton(kIconPublish, QStringLiteral("发布到网站"), QStringLiteral("publish"), {}, startOn(self, &ArticleListPage::publishTickedArticles)));
    al->addWidget(buildBarButton(kIconExport, QStringLiteral("导出"), QStringLiteral("export"), {}, startOn(self, &ArticleListPage::exportTickedArticles)));
    al->addWidget(buildBarButton(kIconCategory, QStringLiteral("分类"), QStringLiteral("category"), {}, startOn(self, &ArticleListPage::setCategoriesOfTickedArticles)));
    al->addWidget(buildBarButton(icon::edit, QStringLiteral("改写"), QStringLiteral("rewrite"), {}, startOn(self, &ArticleListPage::rewriteTickedArticles)));
    al->addWidget(buildBarButton(kIconImage, QStringLiteral("配图"), QStringLiteral("image"), {}, startOn(self, &ArticleListPage::illustrateTickedArticles)));
    al->addWidget(buildBarButton(kIconCode, QStringLiteral("代码"), QStringLiteral("code"), {}, startOn(self, &ArticleListPage::insertCodesIntoTickedArticles)));
    al->addStretch(1);

    auto* tasks = new QWidget;
    QHBoxLayout* tl = lay::row(tasks);
    tl->addWidget(buildBarButton(kIconStop, QStringLiteral("停止任务"), QStringLiteral("stop"), {}, startOn(self, &ArticleListPage::confirmStopTickedTasks)));
    tl->addStretch(1);
    return {articles, tasks};
}

// Brings the whole frame in line with state_ and may be called repeatedly. It is more than
// drawing: it can restart the refresh timer and start loading the next page, so callers must have
// finished changing rows and ticks first.
void ArticleListPage::render()
{
    const QString end = endLine();
    showFrame({.tab = state_.tab,
               .count = countLine(),
               .shown = state_.list.rowCount() > 0 ? 0 : 1,
               .endText = end,
               .endShown = !end.isEmpty(),
               .allTicked = state_.list.selection().isAll(),
               .bulkRow = state_.tab == 2 ? 1 : 0});
    const Selection& sel = state_.list.selection();
    // A refresh stopped by a tick comes back once nothing is ticked and cards are shown again.
    if (state_.timerSet && !refreshTimer_.isActive() && state_.list.rowCount() > 0 && sel.isEmpty()
        && sel.uncheckIds().empty())
        refreshTimer_.start();
    // Asking again after each draw lets short pages chain: if a loaded page still leaves the end
    // of the list in reach, the next one is fetched, until the view is filled or nothing more is
    // wanted.
    maybeLoadMore();
}

void ArticleListPage::startRefreshTimer()
{
    // Until this is set, render() leaves the timer alone, so drawing during the first load cannot
    // start a refresh.
    state_.timerSet = true;
    refreshTimer_.start(); // a restart replaces the running one: never two
}

// Loads the first page behind the loading overlay, then starts the refresh whether or not that
// load succeeded.
QCoro::Task<> ArticleListPage::open()
{
    QPointer<ArticleListPage> self(this);
    showLoadingOverlay();
    QCoro::Task<bool> first = loadArticlePage(1);
    co_await first;
    if (!self) {
        // The overlay is closed even when the page has gone, or it would stay up with nobody left
        // to close it.
        closeLoadingOverlay();
        co_return;
    }
    render();
    closeLoadingOverlay();
    startRefreshTimer();
}

// ---- rows ------------------------------------------------------------------------------------------------

Json ArticleListPage::usable(const Json& list)
{
    // Rows are found, merged and watched by id, so records without one, and entries that are not
    // objects, are dropped before they reach the list.
    Json out = Json::array();
    for (const Json& r : json::asList(list)) {
        if (!r.is_object() || textOf(r, "id").empty())
            continue;
        Json a = r;
        // A non-empty message marks an article as busy. Filling in an empty one gives each record
        // the field without marking it.
        if (!a.contains("msg"))
            a["msg"] = "";
        out.push_back(std::move(a));
    }
    return out;
}

// Returns copies, so callers can erase and insert freely while the shown rows stay put, and then
// hand the result to setRows() in one go.
std::vector<Json> ArticleListPage::allRows() const
{
    std::vector<Json> out;
    out.reserve(size_t(state_.list.rowCount()));
    for (int i = 0; i < state_.list.rowCount(); ++i)
        out.push_back(state_.list.rows()->record(i));
    return out;
}

// Takes the complete list in its new order. The total and the watch list are not adjusted here;
// callers that add or remove rows see to them.
void ArticleListPage::setRows(const std::vector<Json>& rows)
{
    Json list = Json::array();
    for (const Json& r : rows)
        list.push_back(r);
    state_.list.rows()->merge(list);
}

Json ArticleListPage::searchArgs(std::int64_t page) const
{
    Json a = Json::object();
    a["page"] = page;
    a["limit"] = state_.list.pageSize();
    a["keyword_id"] = intOf(args_, "keyword_id", 0);
    a["cate_id"] = intOf(args_, "cate_id", 0);
    // Drafts are asked for with both statuses 0 and 1, so articles still being worked on appear
    // among them. The published tab sends [2].
    a["status"] = state_.tab == 0 ? Json::array({0, 1}) : Json::array({state_.tab + 1});
    // Uses the filter fixed when the list was started, not the live search text, so later pages
    // belong to the same result as the first.
    a["keywords"] = state_.listFilter.toStdString();
    a["ids"] = Json::array();
    return a;
}

// Page 1 restarts the list, and no page number means the next one. The result is true only if a
// page was loaded; a refused, failed or outdated load gives false.
QCoro::Task<bool> ArticleListPage::loadArticlePage(std::optional<std::int64_t> page, std::optional<int> tab)
{
    // A reload from page 1 always goes out and outdates whatever is under way; a further page waits its turn.
    const bool restart = page && *page == 1;
    if (state_.list.busy() && !restart)
        co_return false;
    // Set after the busy check, so a refused load does not switch the tab, and before the request
    // is built, because searchArgs() reads it.
    if (tab)
        state_.tab = std::clamp(*tab, 0, 2);
    PagedList::Request request{.restart = restart, .page = page, .failText = QStringLiteral("文章读取失败")};
    request.started = [this](const PagedList::Ticket& t) {
        if (!t.fromStart)
            return;
        // The typed text becomes the list's filter only when a load starts from the beginning.
        // Further pages return above and keep the old filter.
        state_.listFilter = state_.searchText;
        render();
    };
    request.send = [this](std::int64_t p) { return rpcArticleSearch(searchArgs(p)); };
    request.take = [this](const Json& reply, const PagedList::Ticket&) -> std::optional<Json> {
        // Running articles first (and watched), then the rest, each in the backend's order.
        PagedList& list = state_.list;
        Json running = Json::array();
        Json rest = Json::array();
        for (const Json& a : list.unseen(usable(listOf(reply, "article_list")))) {
            const std::int64_t id = intOf(a, "id");
            // A missing status counts as 1, so it does not make an article look running. For a
            // reply of A (status 1), B (status 0) and C (status 1 with a message), the rows come
            // out as B, C, A, with B and C watched.
            if ((intOf(a, "status", 1) == 0 || !textOf(a, "msg").empty()) && !list.isWatched(id)) {
                list.watch(id);
                running.push_back(a);
            } else {
                rest.push_back(a);
            }
        }
        for (Json& a : rest)
            running.push_back(std::move(a));
        return running;
    };
    const PagedList::Outcome o = co_await state_.list.load(this, std::move(request));
    // Not sent (a failed next page waits for a scroll), gone, or outdated by a newer reload, which owns the list.
    if (o.kind != PagedList::Outcome::Loaded && o.kind != PagedList::Outcome::Failed)
        co_return false;
    render();
    co_return o.loaded();
}

// Called on scrolling and from render(), so often several times for one page. Repeats add no
// second request, because loadArticlePage() refuses a further page while the list is busy.
void ArticleListPage::maybeLoadMore()
{
    if (state_.tab == 2 || !state_.list.wantsMore())
        return;
    if (!cards_->endInReach())
        return;
    QPointer<ArticleListPage> self(this);
    launch([self]() -> QCoro::Task<> {
        if (self)
            co_await self->loadArticlePage();
    });
}

// On the task tab the whole list is read again; elsewhere just the watched articles are. Failures
// stay silent, since the next tick asks again.
QCoro::Task<> ArticleListPage::refreshRunningArticles()
{
    QPointer<ArticleListPage> self(this);
    if (state_.refreshBusy)
        co_return;
    // Remembered before the wait and compared after it: if the list was reloaded meanwhile, the
    // reply describes older rows and must not be merged into the new ones.
    const std::uint64_t generation = state_.list.generation();
    if (state_.tab == 2) {
        state_.refreshBusy = true;
        const std::uint64_t seq = state_.list.stamp();
        Json reply = co_await rpcArticleTaskSearch();
        if (!self)
            co_return;
        // Released before the reply is judged, so that a discarded or failed reply does not block
        // the ticks that follow.
        state_.refreshBusy = false;
        // With tasks ticked the list stays as it is, so the ticks keep naming what the user sees.
        if (generation != state_.list.generation() || state_.tab != 2 || !isOk(reply)
            || !state_.list.selection().checkIds().empty())
            co_return;
        state_.list.replaceWithFirstPage(usable(listOf(reply, "article_list")), intOf(reply, "total"), seq);
        render();
        co_return;
    }
    if (state_.list.watched().empty())
        co_return;
    state_.refreshBusy = true;
    Json ids = Json::array();
    const std::vector<std::int64_t>& watched = state_.list.watched();
    // With 130 watched articles the first 100 are asked for; the others get their turn as earlier
    // ones finish and leave the watch list.
    for (size_t i = 0; i < watched.size() && i < size_t(kWatchReadLimit); ++i)
        ids.push_back(watched[i]);
    Json request = Json::object();
    request["ids"] = ids;
    request["limit"] = kWatchReadLimit;
    Json reply = co_await rpcArticleSearch(request);
    if (!self)
        co_return;
    state_.refreshBusy = false;
    if (generation != state_.list.generation() || state_.tab == 2 || !isOk(reply))
        co_return; // silent: the next tick tries again

    // The changes are collected first and applied afterwards; nothing moves while the rows are walked.
    Json replaced = Json::array();
    std::vector<Json> finished;
    for (const Json& r : usable(listOf(reply, "article_list"))) {
        // A watched article may no longer have a card; its record is skipped, as there is nothing
        // to update.
        const int row = state_.list.rows()->rowOf(textOf(r, "id"));
        if (row < 0)
            continue;
        const std::int64_t old = intOf(state_.list.rows()->record(row), "status");
        const std::int64_t now = intOf(r, "status");
        // Going from 0 to another status means finished. From 0 to 0 or from -1 to anything the
        // fresh record replaces the row, which stays watched. A row already above 0 is simply
        // unwatched, so one that went from -1 straight to 1 is dropped from the watch list a tick
        // later.
        if (old != 0 || now == 0) {
            if (old > 0)
                state_.list.unwatch({intOf(r, "id")});
            else
                replaced.push_back(r);
        } else {
            finished.push_back(r);
        }
    }
    state_.list.updateShown(replaced);
    if (!finished.empty()) {
        // A finished article goes just below the ones still watched; the place is clamped to the list, as the
        // watch list may name rows no longer shown.
        std::vector<Json> rows = allRows();
        for (const Json& r : finished) {
            const std::string id = textOf(r, "id");
            // The old copy is taken out before the new one goes in, so the article does not appear
            // twice.
            std::erase_if(rows, [&](const Json& x) { return textOf(x, "id") == id; });
            state_.list.unwatch({intOf(r, "id")});
            // Counted after the article itself is unwatched. With three watched articles at the
            // top and one finishing, two remain, and it goes to index 2, right below them.
            const size_t at = std::min(state_.list.watched().size(), rows.size());
            rows.insert(rows.begin() + std::ptrdiff_t(at), r);
        }
        setRows(rows);
    }
    render();
}

// ---- tabs, search, ticks ----------------------------------------------------------------------------------

QCoro::Task<> ArticleListPage::openArticleTab(int tab)
{
    QCoro::Task<> reload = reloadBehindLoading(tab);
    co_await reload;
}

QCoro::Task<> ArticleListPage::searchArticles()
{
    QCoro::Task<> reload = reloadBehindLoading(std::nullopt);
    co_await reload;
}

// Without a tab the current one is kept, which is how a search reloads; in both cases the load
// starts from page 1 and picks up the typed search text.
QCoro::Task<> ArticleListPage::reloadBehindLoading(std::optional<int> tab)
{
    QPointer<ArticleListPage> self(this);
    showLoadingOverlay();
    QCoro::Task<bool> load = loadArticlePage(1, tab);
    const bool loaded = co_await load;
    // A failed load's message stands in the form's place; a load outdated by a newer one leaves the form to it.
    if (!self || loaded)
        closeLoadingOverlay();
}

// Stops the refresh before switching, so no tick falls into the change of lists, and starts it
// again once the tasks are loaded.
QCoro::Task<> ArticleListPage::openArticleTaskTab()
{
    QPointer<ArticleListPage> self(this);
    refreshTimer_.stop();
    showLoadingOverlay();
    // Like a page-1 load: it outdates every reply under way.
    state_.tab = 2;
    PagedList::Request request{.restart = true, .failText = QStringLiteral("任务读取失败"), .failAsNotice = true};
    request.started = [this](const PagedList::Ticket& t) {
        // The old tab's total would otherwise stand beside the task wording until the reply
        // arrives.
        state_.list.setTotal(0, t.stamp);
        state_.listFilter = state_.searchText;
        render();
    };
    request.send = [](std::int64_t) { return rpcArticleTaskSearch(); };
    request.take = [this](const Json& reply, const PagedList::Ticket&) -> std::optional<Json> {
        // Unlike articles, tasks are not put on the watch list here: on this tab the refresh reads
        // the complete list anyway.
        return state_.list.unseen(usable(listOf(reply, "article_list")));
    };
    const PagedList::Outcome o = co_await state_.list.load(this, std::move(request));
    if (o.gone()) {
        closeLoadingOverlay();
        co_return;
    }
    // A newer load has taken over the list and the overlay, so neither is touched here.
    if (o.kind == PagedList::Outcome::Stale)
        co_return;
    if (o.kind == PagedList::Outcome::Failed) {
        render();
        co_return;
    }
    closeLoadingOverlay();
    render();
    startRefreshTimer();
}

// Only ticking is refused for a busy article; taking a tick away works at all times. On the task
// tab busy rows can be ticked, since stopping them is what the ticks are for.
void ArticleListPage::toggleArticleTick(int row, bool viaBox)
{
    if (row < 0 || row >= state_.list.rowCount())
        return;
    const Json& a = state_.list.rows()->record(row);
    const std::string id = Selection::idOf(a);
    if (!state_.list.selection().isSelected(id)) {
        if (!textOf(a, "msg").empty() && state_.tab != 2) {
            showInfoToast(QStringLiteral("正在执行任务"));
            return;
        }
        state_.list.selection().toggle(id);
        // Ticking through the box holds the list still until nothing is ticked.
        if (viaBox)
            refreshTimer_.stop();
    } else {
        state_.list.selection().toggle(id);
    }
    cards_->viewport()->update(cards_->cardRect(row));
    // Updates the select-all box and, when the last tick was just removed, resumes a refresh that
    // ticking had stopped.
    render();
}

// The second argument tells the list to refuse: it is true outside the task tab while articles are
// being watched, as a select-all would take in articles that cannot be ticked one by one.
void ArticleListPage::toggleSelectAllArticles(bool value)
{
    // The task tab may tick all: its tasks are what it acts on.
    if (!state_.list.tickAll(value, state_.tab != 2 && !state_.list.watched().empty()))
        showInfoToast(QStringLiteral("正在执行任务不支持全选"));
    cards_->viewport()->update();
    render();
}

void ArticleListPage::copyArticleMessage(int row)
{
    if (row < 0 || row >= state_.list.rowCount())
        return;
    QGuiApplication::clipboard()->setText(qtextOf(state_.list.rows()->record(row), "msg"));
    showSuccessToast(QStringLiteral("已成功复制到粘贴板"));
}

// The box and the cell around it both toggle the tick; they differ in that a tick through the box
// also stops the refresh.
void ArticleListPage::onSpot(int row, articlecard::Spot spot)
{
    using articlecard::Spot;
    switch (spot) {
    case Spot::TickBox:
        toggleArticleTick(row, true);
        return;
    case Spot::TickCell:
        toggleArticleTick(row, false);
        return;
    case Spot::Badge:
        copyArticleMessage(row);
        return;
    case Spot::Card:
        launch(openArticleEditor(row));
        return;
    case Spot::None:
        return;
    }
}

// ---- editor, writing, import ------------------------------------------------------------------------------

QCoro::Task<> ArticleListPage::openArticleEditor(int row)
{
    QPointer<ArticleListPage> self(this);
    // The row must be valid, as it is not checked here. The id is read before the editor opens
    // because rows can move or vanish during the wait, while the id still finds the article
    // afterwards.
    const std::int64_t id = intOf(state_.list.rows()->record(row), "id");
    Navigator* nav = Navigator::current();
    if (id == 0 || !nav)
        co_return;
    Json arg = Json::object();
    arg["article_id"] = id;
    const std::optional<Json> pushArgs = arg;
    QCoro::Task<Json> pushed = nav->push(QStringLiteral("/article/edit"), pushArgs);
    Json result = co_await pushed;
    // An empty or non-object result means the editor reported no change, so the list is left
    // alone.
    if (!self || !result.is_object() || result.empty())
        co_return;
    // The article came back as a draft and no longer belongs on the published tab, so the list
    // moves to the drafts and loads them afresh instead of patching a row.
    if (intOf(result, "status") == 1 && state_.tab == 1) {
        QCoro::Task<bool> drafts = loadArticlePage(1, 0);
        co_await drafts;
        co_return;
    }
    Json saved = result;
    if (!saved.contains("msg"))
        saved["msg"] = "";
    const std::string key = idText(id);
    if (result.contains("is_delete")) {
        // The marker wins whatever else it carries: it is never shown as an article.
        if (state_.list.rows()->rowOf(key) >= 0) {
            std::vector<Json> rows = allRows();
            std::erase_if(rows, [&](const Json& x) { return textOf(x, "id") == key; });
            setRows(rows);
            state_.list.unwatch({id});
        }
    } else if (intOf(result, "id") == id) {
        state_.list.replace(saved);
    } else if (!textOf(saved, "id").empty() && state_.list.rows()->rowOf(textOf(saved, "id")) < 0) {
        // The editor returned an article under another id that has no card yet; it goes on top,
        // and the row that was opened stays as it is.
        std::vector<Json> rows = allRows();
        rows.insert(rows.begin(), saved);
        setRows(rows);
    }
    render();
}

// The dialog returns the articles it queued. They are added to the shown rows without a reload,
// except on the published tab, where unpublished articles have no place.
QCoro::Task<> ArticleListPage::writeNewArticles()
{
    QPointer<ArticleListPage> self(this);
    QCoro::Task<std::optional<Json>> dialog = dialogs.showAiWritingDialog(this, Json::object());
    std::optional<Json> written = co_await dialog;
    if (!self || !written || !written->is_array() || state_.tab == 1)
        co_return;
    const Json fresh = usable(*written);
    std::vector<Json> rows = allRows();
    std::int64_t added = 0;
    for (const Json& a : fresh) {
        // An article that already has a card is neither inserted again nor counted. If the dialog
        // returns A and B above an existing X, the rows become B, A, X and the total grows by 2.
        if (state_.list.rows()->rowOf(textOf(a, "id")) >= 0)
            continue;
        // Watching makes the next refresh ask for the article, so its card follows the writing
        // without the user reloading.
        state_.list.watch(intOf(a, "id"));
        rows.insert(rows.begin(), a); // the last one returned ends first
        ++added;
    }
    setRows(rows);
    state_.list.setTotal(state_.list.total() + added, state_.list.stamp());
    render();
}

// A cancelled or failed import leaves the tab, rows and ticks untouched.
QCoro::Task<> ArticleListPage::importArticles()
{
    QPointer<ArticleListPage> self(this);
    QCoro::Task<bool> dialog = dialogs.showArticleImportDialog(this);
    const bool imported = co_await dialog;
    if (!self || !imported)
        co_return;
    // Imported articles are drafts: the list goes where they landed, whatever tab it was on.
    QCoro::Task<bool> reload = loadArticlePage(1, 0);
    co_await reload;
}
