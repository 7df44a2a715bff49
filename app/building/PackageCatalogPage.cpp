/*
 * Shows the packages of a remote catalogue as tiles, narrowed by ticked categories, and opens
 * "/install" with the clicked entry. The constructor builds the widgets, then init() requests
 * categories and the first page together. Replies land in state_, and render() rebuilds the view
 * from there. While fewer entries are held than the reported total, a successful render schedules
 * the next page, so pages keep arriving without scrolling. Ticking a category restarts at page 1,
 * and a generation number keeps a late reply from mixing into the new list.
 */
#include "building/PackageCatalogPage.h"

#include "building/PackageTiles.h"
#include "core/PackageRpc.h"
#include "shell/Navigator.h"
#include "ui/EmptyPlaceholder.h"
#include "ui/FormCheckbox.h"
#include "ui/Guard.h"
#include "ui/Layouts.h"
#include "ui/Overlay.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kPackageCatalogTopGap = 90;
constexpr int kPackageCatalogTileMax = 260;
constexpr int kPanelWidth = 180;
constexpr QMargins kPackageCatalogContentInsets{st::pageSideInset, kPackageCatalogTopGap, st::pageSideInset, st::pageSideInset};
constexpr QMargins kPackageCatalogPanelInsets{st::barSideInset, 0, st::gap, st::barSideInset};
const QColor kPanelBg{0xF5, 0xF5, 0xF5};

// cids is copied into the request, so the chosen categories may change while the reply is pending.
QCoro::Task<Json> requestPage(int page, const Json& cids)
{
    Json args = Json::object();
    args["page"] = page;
    args["cid_list"] = cids;
    return rpcAppAgentSearch(std::move(args));
}

// An entry that can't be read as a number counts as -1, so it matches no other id.
bool containsId(const Json& ids, std::int64_t id)
{
    for (const Json& v : ids)
        if (json::toInt(v).value_or(-1) == id)
            return true;
    return false;
}

} // namespace

PackageCatalogPage::PackageCatalogPage(QWidget* parent)
    : Page(parent)
{
    QPointer<PackageCatalogPage> self(this);
    auto* body = new QWidget;
    QHBoxLayout* row = lay::row(body);

    scroll_ = new QScrollArea;
    scroll_->setObjectName(QStringLiteral("catalogScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(kPackageCatalogContentInsets);
    empty_ = new EmptyPlaceholder(QStringLiteral("没有找到站包"));
    col->addWidget(empty_);
    // Two callbacks serve the grid: the first builds a widget for a record, the second refreshes
    // an existing one. Both expect the wrapper records made in render(), with the package itself
    // under "entry".
    grid_ = new PackageTileGrid(
        kPackageCatalogTileMax, 1.0,
        [self](const Json& rec) -> QWidget* {
            if (textOf(rec, "_key") == "loading") {
                TextView* t = buildPlainText(QStringLiteral("正在努力加载中..."), {.color = st::grey, .maxLines = 1});
                t->setPixelSize(st::textSmall);
                auto* holder = new QWidget;
                auto* lay = new QVBoxLayout(holder);
                lay->addWidget(t, 0, Qt::AlignCenter);
                auto* box = new FramedBox(holder);
                box->setObjectName(QStringLiteral("loadingCell"));
                return box;
            }
            return new PackageCell(mapOf(rec, "entry"), [](const Json& e) {
                if (Navigator* nav = Navigator::current())
                    nav->push(QStringLiteral("/install"), e);
            });
        },
        [](QWidget* w, const Json& rec) {
            // The loading cell is not a PackageCell, so the cast gives null and its fixed text is
            // left alone.
            if (auto* pc = qobject_cast<PackageCell*>(w))
                pc->setRecord(mapOf(rec, "entry"));
        });
    grid_->setKey("_key");
    grid_->makeWholePages();
    grid_->setObjectName(QStringLiteral("catalogGrid"));
    col->addWidget(grid_);
    col->addStretch(1);
    scroll_->setWidget(content);
    row->addWidget(scroll_, 1);

    panel_ = new QWidget;
    panel_->setObjectName(QStringLiteral("categoryPanel"));
    panel_->setFixedWidth(kPanelWidth);
    // A plain child widget doesn't paint its palette's Window colour unless auto-fill is on.
    panel_->setAutoFillBackground(true);
    QPalette pal = panel_->palette();
    pal.setColor(QPalette::Window, kPanelBg);
    panel_->setPalette(pal);
    auto* pcol = new QVBoxLayout(panel_);
    pcol->setContentsMargins(kPackageCatalogPanelInsets);
    pcol->addWidget(buildSectionHeading(QStringLiteral("站包分类")));
    checks_ = new KeyedRows([self](const Json& cat) -> QWidget* {
        const std::int64_t id = intOf(cat, "id");
        TextView* label = buildPlainText(qtextOf(cat, "name"), {.color = st::black87, .maxLines = 1});
        FormCheckboxOptions o;
        o.label = label;
        // The id is captured by value because cat is a reference that may not outlive this call;
        // self covers a page already destroyed.
        o.onChange = [self, id](bool v) {
            if (self)
                launch(self->toggleCatalogCategory(id, v));
        };
        auto* box = new FormCheckbox(o);
        box->setProperty("role", QStringLiteral("category"));
        return box;
    });
    checks_->setSpacing(st::gapRow);
    pcol->addWidget(checks_);
    pcol->addStretch(1);
    row->addWidget(panel_);

    frame(body);
    render();
    launch(init());
}

QString PackageCatalogPage::title() const
{
    return QStringLiteral("站包列表");
}

QCoro::Task<> PackageCatalogPage::init()
{
    QPointer<PackageCatalogPage> self(this);
    showLoadingOverlay();
    // Both tasks are created before the first co_await, and a QCoro task starts running when
    // called, so the two requests overlap instead of queuing.
    QCoro::Task<bool> cats = loadCategories();
    QCoro::Task<bool> first = loadCatalogPage();
    const bool catsOk = co_await cats;
    const bool pageOk = co_await first;
    if (!self)
        co_return;
    // loadCategories() stores its result without drawing, so this render is what brings the
    // category panel up. It also runs after a failure, showing whatever did arrive.
    render();
    // After a failure its message takes the loading form's place and stays.
    if (catsOk && pageOk)
        closeLoadingOverlay();
}

QCoro::Task<bool> PackageCatalogPage::loadCategories()
{
    QPointer<PackageCatalogPage> self(this);
    const Json reply = co_await rpcAppAgentCateSearch();
    if (!self)
        co_return false;
    if (!isOk(reply)) {
        showErrorToast(qtextOf(reply, "msg"));
        co_return false;
    }
    state_.categories = listOf(reply, "cate_list");
    co_return true;
}

// Without arguments it fetches the page stored in state_. The result is false for a failed request
// or a destroyed page; a skipped or superseded call gives true, since it has no error to report.
QCoro::Task<bool> PackageCatalogPage::loadCatalogPage(std::optional<int> page, bool restart)
{
    QPointer<PackageCatalogPage> self(this);
    if (state_.busy && !restart)
        co_return true; // load-more stays single-flight
    // Outdates any request still waiting: if page 3 was asked under generation 4, a restart makes
    // it 5 and that reply is dropped below.
    if (restart)
        ++state_.generation;
    if (page)
        state_.page = *page;
    state_.busy = true;
    // Both values are copied before the wait because a restart can change the members meanwhile.
    const int generation = state_.generation;
    const int asked = state_.page;
    const Json reply = co_await requestPage(asked, state_.chosenIds);
    if (!self)
        co_return false;
    // busy stays set here, as it now belongs to the newer request.
    if (generation != state_.generation)
        co_return true; // a newer restart owns the list now
    state_.busy = false;
    if (!isOk(reply)) {
        showErrorToast(qtextOf(reply, "msg"));
        co_return false;
    }
    const Json list = listOf(reply, "app_list");
    // Page 1 replaces the list, later pages append to it.
    if (asked < 2)
        state_.packages = list;
    else
        for (const Json& e : list)
            state_.packages.push_back(e);
    // With 40 entries held and a total of 45, an empty page lowers the total to 40, so render()
    // sees nothing more to fetch.
    state_.total = intOf(reply, "total");
    // A page that brings nothing ends the paging, whatever "total" claims.
    if (list.empty())
        state_.total = std::int64_t(state_.packages.size());
    // Advances after success alone; a failed page keeps its number and, with no render on that
    // path, is not retried automatically.
    state_.page = asked + 1;
    render();
    co_return true;
}

void PackageCatalogPage::loadMoreLater()
{
    // The trailing cell asks for the next page once the grid is drawn.
    QPointer<PackageCatalogPage> self(this);
    // The zero timer lets the current load finish before another starts. The conditions are tested
    // again when it fires, since a category tick may have begun a load, or two renders may each
    // have queued a timer.
    QTimer::singleShot(0, this, [self] {
        if (self && !self->state_.busy && std::int64_t(self->state_.packages.size()) < self->state_.total)
            launch(self->loadNextPage());
    });
}

QCoro::Task<> PackageCatalogPage::loadNextPage()
{
    co_await loadCatalogPage();
}

// The id is removed first and then appended if ticked, so it can't appear twice: ticking 3 in [3,
// 5] gives [5, 3].
QCoro::Task<> PackageCatalogPage::toggleCatalogCategory(std::int64_t id, bool ticked)
{
    QPointer<PackageCatalogPage> self(this);
    Json next = Json::array();
    for (const Json& v : state_.chosenIds)
        if (json::toInt(v).value_or(-1) != id)
            next.push_back(v);
    if (ticked)
        next.push_back(id);
    // Must be stored before the load, which reads chosenIds for its request.
    state_.chosenIds = next;
    showLoadingOverlay();
    // The restart flag gets past the busy check, so a tick takes effect even while a further page
    // is loading.
    const bool ok = co_await loadCatalogPage(1, true);
    if (!self)
        co_return;
    if (ok)
        closeLoadingOverlay();
}

// Can run at any time, including before the first reply, as it derives everything from state_.
void PackageCatalogPage::render()
{
    const bool hasCats = state_.categories.is_array() && !state_.categories.empty();
    panel_->setVisible(hasCats);
    // Entries that aren't objects are dropped before the sync, so row i and cats[i] describe the
    // same category in the loop below.
    Json cats = Json::array();
    for (const Json& c : state_.categories)
        if (c.is_object())
            cats.push_back(c);
    checks_->sync(cats);
    for (QWidget* w : checks_->rows()) {
        auto* box = qobject_cast<FormCheckbox*>(w);
        const int i = checks_->rows().indexOf(w);
        if (box && i < int(cats.size()))
            box->setValue(containsId(state_.chosenIds, intOf(cats[size_t(i)], "id")));
    }

    Json cells = Json::array();
    size_t i = 0;
    for (const Json& e : state_.packages) {
        if (!e.is_object())
            continue;
        // Keys identify tiles between syncs: md5 first, then id, then the position. The "p:" and
        // "#" prefixes keep an id of "0" ("p:0") apart from position 0 ("#0") and from "loading".
        std::string key = textOf(e, "md5");
        if (key.empty())
            key = textOf(e, "id");
        Json cell = Json::object();
        cell["_key"] = key.empty() ? "#" + std::to_string(i) : "p:" + key;
        cell["entry"] = e;
        cells.push_back(cell);
        ++i;
    }
    const bool more = std::int64_t(state_.packages.size()) < state_.total;
    // With no tiles the placeholder is shown instead of a lone loading cell.
    if (more && !cells.empty())
        cells.push_back(Json{{"_key", "loading"}});
    grid_->sync(cells);
    empty_->setVisible(cells.empty());
    grid_->setVisible(!cells.empty());
    if (more && !state_.busy)
        loadMoreLater();
}
