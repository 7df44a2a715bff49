// Every page with a bottom bar, its list scrolled to the very end at the smallest and a wide window: the last
// row lies whole above the bar (so does the load-more line while it shows), and a click where the last row's tick
// is drawn ticks that row and nothing else.
#include "articles/ArticleCardView.h"
#include "articles/ArticleListPage.h"
#include "articles/PublishTaskPage.h"
#include "building/InstallPage.h"
#include "building/PackageGroupPage.h"
#include "building/PackageTiles.h"
#include "libraries/KeywordListPage.h"
#include "products/ProductListPage.h"
#include "servers/ServerListPage.h"
#include "shell/CardListPage.h"
#include "sites/SiteCardView.h"
#include "sites/SiteListPage.h"
#include "support/PageFixture.h"
#include "support/UiTestUtil.h"
#include "ui/FormCheckbox.h"
#include "ui/PageBottomBar.h"

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QtTest>
#include "support/TestMain.h"

namespace {

// A list of n records answered a page at a time ("page" with "limit" or "page_size"), record i + 1 at index i.
TestBackend::Answer pageOf(const TestBackend::Request& r, const char* key, int n, int pageSize,
                           const std::function<Json(int)>& record)
{
    // A missing or zero page number counts as page 1.
    const int page = qMax(1, r.field("page").toInt());
    // "limit" wins over "page_size", and pageSize serves when neither is positive.
    int limit = r.field("limit").toInt();
    if (limit <= 0)
        limit = r.field("page_size").toInt();
    if (limit <= 0)
        limit = pageSize;
    Json list = Json::array();
    // With n = 250 and limit = 100, page 3 covers indexes 200 to 249, which are records 201 to
    // 250. Page 4 would start at 300, past n, and gives an empty list, while "total" stays 250.
    for (int i = (page - 1) * limit; i < n && i < page * limit; ++i)
        list.push_back(record(i + 1));
    Json reply = {{"code", 0}, {"msg", "ok"}, {"total", n}};
    reply[key] = std::move(list);
    return TestBackend::json(reply);
}

// The id is also the last part of the address: host(14) is 10.0.0.14. Row counts up to 255 keep it
// a valid address.
Json host(int id)
{
    return Json{{"id", id},  {"name", "10.0.0." + std::to_string(id)}, {"port", 22}, {"user", "root"},
                {"password", ""}, {"ssh_id", 0}, {"alias", "web " + std::to_string(id)}, {"panel_name", "installed"},
                {"bt_status", 1}, {"cpu", 2}, {"mem", 4}, {"os", "Linux"}};
}

Json site(int id)
{
    return Json{{"id", id}, {"domain", Json::array({"s" + std::to_string(id) + ".com"})},
                {"title", "Site " + std::to_string(id)}, {"image", ""}, {"app_base", "WordPress"}, {"gid", 1},
                {"host_id", 3}, {"host_name", "hk-1"}, {"status", 1}, {"msg", ""}, {"tip", ""}, {"ssl", false},
                {"ssl_auto", 0}, {"path", "/www/s"}};
}

Json article(int id)
{
    return Json{{"id", id}, {"title", "文章 " + std::to_string(id)}, {"description", "描述"},
                {"keywords", Json::array({"建站"})}, {"thumbnail", ""}, {"status", 1}, {"msg", ""}};
}

Json keyword(int id)
{
    return Json{{"id", id}, {"name", "关键词" + std::to_string(id)}, {"articles", 0}};
}

Json product(int id)
{
    return Json{{"id", id}, {"title", "T恤 " + std::to_string(id)}, {"image", ""}, {"currency", "USD"},
                {"min_price", "5"}, {"max_price", "9"}, {"stock_quantity", 12}, {"sku", "S-" + std::to_string(id)},
                {"cate_list", Json::array()}, {"tag_list", Json::array()}};
}

// The article id is shifted by 70, so task 1 has article 71 and the two ids cannot be mixed up
// unnoticed. The send time lies far ahead, so the tasks are not yet due.
Json publishTask(int id)
{
    return Json{{"id", id}, {"gid", 3}, {"title", "任务_" + std::to_string(id)}, {"article_id", 70 + id},
                {"article_title", "文章" + std::to_string(id)}, {"web_domain", "a.com"},
                {"send_time", "2099-01-01 10:00:00"}, {"status", 0}, {"msg", ""}, {"trans_name", ""},
                {"img_every", 0}, {"img_replace", false}, {"code_every", 0}};
}

Json packageGroup(int id)
{
    return Json{{"id", id}, {"name", "分组 " + std::to_string(id)}, {"total", 1}};
}

// mapTo needs page to be an ancestor of w. With rectangles and points all in page coordinates,
// rows, bar and viewport can be compared directly.
QRect rectIn(QWidget* w, QWidget* page) { return QRect(w->mapTo(page, QPoint(0, 0)), w->size()); }
QPoint centreIn(QWidget* w, QWidget* page) { return w->mapTo(page, w->rect().center()); }

// One character per box, in order. A null box counts as unticked, so a row without its tick shows
// up as a difference in the text instead of a crash.
QString ticks(const QList<FormCheckbox*>& boxes)
{
    QString out;
    for (FormCheckbox* b : boxes)
        out += b && b->value() ? QLatin1Char('x') : QLatin1Char('.');
    return out;
}

// Row i of n ticked alone, as "...x".
QString lastOnly(qsizetype n)
{
    // n = 4 gives "...x". Zero rows give an empty string, which also keeps the length n - 1 from
    // going negative.
    return n > 0 ? QString(n - 1, QLatin1Char('.')) + QLatin1Char('x') : QString();
}

// What the selection holds: the ticked ids, and "all" when 全选 is on.
QString selectionText(const Selection& s)
{
    // With id 14 ticked this gives "14"; with 全选 on as well it gives "all 14". A click that landed
    // on the bar's box is thus told apart from one on the row.
    QStringList ids;
    for (const std::string& id : s.checkIds())
        ids << QString::fromStdString(id);
    return (s.checkAll() ? QStringLiteral("all ") : QString()) + ids.join(',');
}

// Without a name the first FormCheckbox found in the row is taken, so rows with more than one need
// the name. A null row gives a null box, which keeps the positions in step with the rows.
template <typename T> QList<FormCheckbox*> ticksOf(const QList<T*>& rows, const char* name = nullptr)
{
    QList<FormCheckbox*> out;
    for (T* row : rows)
        out << (!row ? nullptr : name ? row->template findChild<FormCheckbox*>(name) : row->template findChild<FormCheckbox*>());
    return out;
}

// One page with a bottom bar, as the test reads it.
struct Probe {
    QString route;
    // Left null, the page is opened with no arguments at all; an empty object is passed on as
    // arguments.
    Json args;
    int rows = 0;                                                  // records the backend holds
    // Called before the page is opened, so that its first requests already find their answers.
    std::function<void(signin::SignedIn&, int rows)> serve;
    std::function<bool(Page*)> filled;                             // every row is made
    // May give null while the rows are not made yet, so the test polls it before use.
    std::function<QAbstractScrollArea*(Page*)> area;
    std::function<QRect(Page*)> lastCell;                          // in the page's coordinates
    std::function<QPoint(Page*)> lastTick;                         // the last tickable row's tick, likewise
    // A text of the whole state, not just the last tick, so an extra tick on another row or on 全选
    // fails the comparison too.
    std::function<QString(Page*)> tickState;                       // compared with expected
    std::function<QString(Page*)> expected;
    std::function<QWidget*(Page*)> endLine = [](Page*) -> QWidget* { return nullptr; };
};

// The planning asked for (install page): the servers whose tick was tapped.
QList<std::int64_t>& askedPlans()
{
    // One list for the whole program: the replaced planning dialog writes to it and the install
    // probe's tickState reads it. init empties it, or ids from an earlier row would remain.
    static QList<std::int64_t> asked;
    return asked;
}

// The lambdas capture the row count by value when they are created, so rows must be set before
// them, and a probe can be copied out of this function without harm.
std::vector<Probe> probes()
{
    std::vector<Probe> out;

    Probe servers;
    servers.route = "/site/host";
    servers.rows = 14;
    servers.serve = [](signin::SignedIn& f, int n) {
        // The handler is stored and runs after serve has returned, so it holds n by value. It
        // answers the list search and gives nullopt for other methods.
        f.backend.handler = [n](const TestBackend::Request& r) -> std::optional<TestBackend::Answer> {
            if (r.method() == "host.search")
                return pageOf(r, "host_list", n, 1000, host);
            return std::nullopt;
        };
    };
    // Two conditions: the last row exists and the page is no longer making rows. rowFor takes an
    // id, and as the ids run from 1 to n, n is the last.
    servers.filled = [n = servers.rows](Page* p) {
        auto* s = static_cast<ServerListPage*>(p);
        return !s->fillingRows() && s->rowFor(n);
    };
    servers.area = [](Page* p) -> QAbstractScrollArea* { return static_cast<ServerListPage*>(p)->scrollArea(); };
    servers.lastCell = [n = servers.rows](Page* p) { return rectIn(static_cast<ServerListPage*>(p)->rowFor(n), p); };
    // Aims at the centre of the box part, not of the whole checkbox widget.
    servers.lastTick = [n = servers.rows](Page* p) {
        return centreIn(static_cast<ServerListPage*>(p)->rowFor(n)->findChild<FormCheckbox*>("serverTick")->box(), p);
    };
    servers.tickState = [n = servers.rows](Page* p) {
        auto* s = static_cast<ServerListPage*>(p);
        QList<QWidget*> rows;
        for (int i = 1; i <= n; ++i)
            rows << s->rowFor(i);
        // Three parts: the ticks drawn on the rows, the selection held in the state, and the
        // select-all box. A tick that is drawn but not stored, or stored but not drawn, breaks the
        // match.
        return ticks(ticksOf(rows, "serverTick")) + " " + selectionText(s->state().selection) + " "
               + ticks({s->selectAllBox()});
    };
    // For 14 servers: thirteen dots and an x, then "14", then a dot for the select-all box that
    // must stay off.
    servers.expected = [n = servers.rows](Page*) { return lastOnly(n) + " " + QString::number(n) + " ."; };
    out.push_back(servers);

    Probe sites;
    sites.route = "/site/web";
    sites.args = Json{{"gid", 0}, {"title", "全部网站"}};
    sites.rows = 47;
    sites.serve = [](signin::SignedIn& f, int n) {
        f.backend.script("web.group.search", Json{{"code", 0}, {"group_list", Json::array({{{"id", 1}, {"name", "默认分组"}}})}});
        f.backend.handler = [n](const TestBackend::Request& r) -> std::optional<TestBackend::Answer> {
            if (r.method() == "web.search")
                return pageOf(r, "web_list", n, 20, site);
            return std::nullopt;
        };
    };
    sites.filled = [n = sites.rows](Page* p) { return static_cast<SiteListPage*>(p)->rows()->rowCount() == n; };
    sites.area = [](Page* p) -> QAbstractScrollArea* { return static_cast<SiteListPage*>(p)->cards(); };
    sites.lastCell = [n = sites.rows](Page* p) {
        SiteCardView* v = static_cast<SiteListPage*>(p)->cards();
        return QRect(v->viewport()->mapTo(p, v->cardRect(n - 1).topLeft()), v->cardRect(n - 1).size());
    };
    sites.lastTick = [n = sites.rows](Page* p) {
        SiteCardView* v = static_cast<SiteListPage*>(p)->cards();
        return v->viewport()->mapTo(p, v->spotCentre(n - 1, sitecard::Spot::Tick));
    };
    sites.tickState = [](Page* p) {
        auto* s = static_cast<SiteListPage*>(p);
        return selectionText(s->state().list.selection()) + " " + ticks({p->findChild<FormCheckbox*>("checkAll")});
    };
    sites.expected = [n = sites.rows](Page*) { return QString::number(n) + " ."; };
    sites.endLine = [](Page* p) { return p->findChild<QWidget*>("loadingMoreBox"); };

    Probe articles;
    articles.route = "/article";
    articles.rows = 47;
    articles.serve = [](signin::SignedIn& f, int n) {
        f.backend.handler = [n](const TestBackend::Request& r) -> std::optional<TestBackend::Answer> {
            if (r.method() == "article.search")
                return pageOf(r, "article_list", n, 20, article);
            return std::nullopt;
        };
    };
    articles.filled = [n = articles.rows](Page* p) { return static_cast<ArticleListPage*>(p)->rows()->rowCount() == n; };
    articles.area = [](Page* p) -> QAbstractScrollArea* { return static_cast<ArticleListPage*>(p)->cards(); };
    articles.lastCell = [n = articles.rows](Page* p) {
        ArticleCardView* v = static_cast<ArticleListPage*>(p)->cards();
        return QRect(v->viewport()->mapTo(p, v->cardRect(n - 1).topLeft()), v->cardRect(n - 1).size());
    };
    articles.lastTick = [n = articles.rows](Page* p) {
        ArticleCardView* v = static_cast<ArticleListPage*>(p)->cards();
        return v->viewport()->mapTo(p, v->spotCentre(n - 1, articlecard::Spot::TickBox));
    };
    articles.tickState = [](Page* p) {
        auto* a = static_cast<ArticleListPage*>(p);
        return selectionText(a->state().list.selection()) + " " + ticks({p->findChild<FormCheckbox*>("checkAll")});
    };
    articles.expected = [n = articles.rows](Page*) { return QString::number(n) + " ."; };
    articles.endLine = [](Page* p) { return p->findChild<QWidget*>("articleEndBox"); };

    Probe keywords;
    keywords.route = "/article/keyword/list";
    keywords.args = Json{{"group", {{"id", 2}, {"name", "外贸词"}}}, {"keyword", ""}};
    // At the fallback size of 100 this makes pages of 100, 100 and 50, so the last row exists
    // after later pages have been loaded too.
    keywords.rows = 250;
    keywords.serve = [](signin::SignedIn& f, int n) {
        f.backend.handler = [n](const TestBackend::Request& r) -> std::optional<TestBackend::Answer> {
            if (r.method() == "article.keyword.search")
                return pageOf(r, "keyword_list", n, 100, keyword);
            return std::nullopt;
        };
    };
    keywords.filled = [n = keywords.rows](Page* p) { return static_cast<KeywordListPage*>(p)->rowFor(n) != nullptr; };
    // Climbs from the first row to the nearest scroll area around it. Before row 1 exists the loop
    // does not start and the result is null.
    keywords.area = [](Page* p) -> QAbstractScrollArea* {
        for (QWidget* w = static_cast<KeywordListPage*>(p)->rowFor(1); w; w = w->parentWidget())
            if (auto* a = qobject_cast<QAbstractScrollArea*>(w))
                return a;
        return nullptr;
    };
    keywords.lastCell = [n = keywords.rows](Page* p) { return rectIn(static_cast<KeywordListPage*>(p)->rowFor(n), p); };
    keywords.lastTick = [n = keywords.rows](Page* p) {
        return centreIn(static_cast<KeywordListPage*>(p)->rowFor(n)->findChild<FormCheckbox*>()->box(), p);
    };
    keywords.tickState = [](Page* p) {
        auto* k = static_cast<KeywordListPage*>(p);
        return ticks(ticksOf(k->rowWidgets())) + " " + selectionText(k->selection()) + " " + ticks({k->allBox()});
    };
    // The dots follow the number of row widgets the page holds right now, while the id comes from
    // the record count, so both are right only if the last widget belongs to the last record.
    keywords.expected = [n = keywords.rows](Page* p) {
        return lastOnly(static_cast<KeywordListPage*>(p)->rowWidgets().size()) + " " + QString::number(n) + " .";
    };
    out.push_back(keywords);

    Probe products;
    products.route = "/product";
    products.rows = 35;
    products.serve = [](signin::SignedIn& f, int n) {
        f.backend.handler = [n](const TestBackend::Request& r) -> std::optional<TestBackend::Answer> {
            if (r.method() == "product.search")
                return pageOf(r, "product_list", n, 10, product);
            return std::nullopt;
        };
    };
    products.filled = [n = products.rows](Page* p) { return static_cast<ProductListPage*>(p)->cards().size() == n; };
    products.area = [](Page* p) -> QAbstractScrollArea* { return p->findChild<QAbstractScrollArea*>("productScroll"); };
    products.lastCell = [](Page* p) { return rectIn(static_cast<ProductListPage*>(p)->cards().last(), p); };
    products.lastTick = [](Page* p) {
        return centreIn(static_cast<ProductListPage*>(p)->cards().last()->findChild<FormCheckbox*>("productTick")->box(), p);
    };
    products.tickState = [](Page* p) {
        auto* s = static_cast<ProductListPage*>(p);
        PageScaffold* frame = p->findChild<PageScaffold*>();
        return ticks(ticksOf(s->cards(), "productTick")) + " " + selectionText(s->selection()) + " "
               + ticks({frame->bottomBar()->findChild<FormCheckbox*>()});
    };
    products.expected = [n = products.rows](Page*) { return lastOnly(n) + " " + QString::number(n) + " ."; };

    Probe tasks;
    tasks.route = "/article/publish";
    // An empty object, not null, so this page gets an arguments value.
    tasks.args = Json::object();
    tasks.rows = 45;
    tasks.serve = [](signin::SignedIn& f, int n) {
        // The log request has its own scripted reply with an empty message; the handler below
        // answers the task search alone.
        f.backend.script("article.publish.log", Json{{"code", 0}, {"cron_msg", Json::object()}});
        f.backend.handler = [n](const TestBackend::Request& r) -> std::optional<TestBackend::Answer> {
            if (r.method() == "article.publish.search")
                return pageOf(r, "publish_list", n, 20, publishTask);
            return std::nullopt;
        };
    };
    tasks.filled = [n = tasks.rows](Page* p) { return static_cast<PublishTaskPage*>(p)->rowFor(n) != nullptr; };
    // The same climb from row 1 as for the keywords, null until the first task row is there.
    tasks.area = [](Page* p) -> QAbstractScrollArea* {
        for (QWidget* w = static_cast<PublishTaskPage*>(p)->rowFor(1); w; w = w->parentWidget())
            if (auto* a = qobject_cast<QAbstractScrollArea*>(w))
                return a;
        return nullptr;
    };
    tasks.lastCell = [n = tasks.rows](Page* p) { return rectIn(static_cast<PublishTaskPage*>(p)->rowFor(n), p); };
    tasks.lastTick = [n = tasks.rows](Page* p) {
        return centreIn(static_cast<PublishTaskPage*>(p)->rowFor(n)->findChild<FormCheckbox*>()->box(), p);
    };
    tasks.tickState = [](Page* p) {
        auto* t = static_cast<PublishTaskPage*>(p);
        PageScaffold* frame = p->findChild<PageScaffold*>();
        // The select-all tick is the first FormCheckbox found in the bottom bar.
        return ticks(ticksOf(t->rowWidgets())) + " " + selectionText(t->state().selection) + " "
               + ticks({frame->bottomBar()->findChild<FormCheckbox*>()});
    };
    tasks.expected = [n = tasks.rows](Page* p) {
        return lastOnly(static_cast<PublishTaskPage*>(p)->rowWidgets().size()) + " " + QString::number(n) + " .";
    };
    out.push_back(tasks);

    // The install page's server tiles end with the add-server tile; a tap on a tile's tick asks for its plan.
    Probe install;
    install.route = "/install";
    install.args = Json{{"md5", "pk1"}, {"name", "外贸商城"}, {"base", "WordPress"}, {"version", "1.2"},
                        {"desc", "一个商城"}, {"image", ""}, {"is_agent", true}};
    install.rows = 30;
    install.serve = [](signin::SignedIn& f, int n) {
        Json list = Json::array();
        for (int i = 1; i <= n; ++i)
            list.push_back(host(i));
        // The whole list comes in a single reply with no total, whatever page is asked for.
        f.backend.script("host.search", Json{{"code", 0}, {"host_list", list}});
        f.backend.script("app.pack.path.get", Json{{"code", 0}, {"pack_path", "/data/packs/pk1.zvt.gz"}});
        f.backend.script("ad.search", Json{{"code", 0}, {"ad_list", Json::array()}});
    };
    // n + 1 tiles: 30 servers and the add tile make 31.
    install.filled = [n = install.rows](Page* p) {
        auto* i = static_cast<InstallPage*>(p);
        return i->isLoaded() && i->serverGrid()->rows().size() == n + 1;
    };
    install.area = [](Page* p) -> QAbstractScrollArea* { return p->findChild<QAbstractScrollArea*>("installScroll"); };
    // This is the add tile, as it is the last thing that must clear the bar. The tick to click is
    // on another tile, see lastTick.
    install.lastCell = [](Page* p) { return rectIn(static_cast<InstallPage*>(p)->serverGrid()->rows().last(), p); };
    // The add tile has no server to tick, so the last tick is on tile n - 1: index 29 for 30
    // servers.
    install.lastTick = [n = install.rows](Page* p) {
        return centreIn(static_cast<InstallPage*>(p)->serverGrid()->rows()[n - 1]->findChild<FormCheckbox*>()->box(), p);
    };
    // Reads the recorded requests instead of the boxes, since here a tap asks for a plan. The page
    // argument is not needed.
    install.tickState = [](Page*) {
        QStringList ids;
        for (std::int64_t id : askedPlans())
            ids << QString::number(id);
        return ids.join(',');
    };
    // Just "30": a second request would give "30,30", and a tap on a neighbour another id.
    install.expected = [n = install.rows](Page*) { return QString::number(n); };
    out.push_back(install);

    // Package groups: "全部站包", the groups, then the add tile.
    Probe groups;
    groups.route = "/app_group";
    groups.rows = 90;
    groups.serve = [](signin::SignedIn& f, int n) {
        Json list = Json::array();
        for (int i = 1; i <= n; ++i)
            list.push_back(packageGroup(i));
        f.backend.script("app.group.search", Json{{"code", 0}, {"group_list", list}});
        f.backend.script("app.pack.search", Json{{"code", 0}, {"app_pack_list", Json::array({{{"md5", "m1"}, {"name", "p"}}})}});
    };
    // 90 groups make 92 tiles: index 0 is "全部站包", 1 to 90 are the groups and 91 is the add tile.
    groups.filled = [n = groups.rows](Page* p) { return static_cast<PackageGroupPage*>(p)->grid()->rows().size() == n + 2; };
    groups.area = [](Page* p) -> QAbstractScrollArea* {
        for (QWidget* w = static_cast<PackageGroupPage*>(p)->grid(); w; w = w->parentWidget())
            if (auto* a = qobject_cast<QAbstractScrollArea*>(w))
                return a;
        return nullptr;
    };
    groups.lastCell = [](Page* p) { return rectIn(static_cast<PackageGroupPage*>(p)->grid()->rows().last(), p); };
    // Index n, not n - 1, because the "全部站包" tile shifts the groups by one: group 90 sits at index
    // 90.
    groups.lastTick = [n = groups.rows](Page* p) {
        return centreIn(static_cast<PackageGroupPage*>(p)->grid()->rows()[n]->findChild<FormCheckbox*>()->box(), p);
    };
    // mid(0, n + 1) takes the first 91 tiles and leaves out the add tile.
    groups.tickState = [n = groups.rows](Page* p) {
        return ticks(ticksOf(static_cast<PackageGroupPage*>(p)->grid()->rows().mid(0, n + 1)));
    };
    // 91 tiles were read, so this is 90 dots and an x; the dot at the front is "全部站包", which must
    // stay unticked.
    groups.expected = [n = groups.rows](Page*) { return lastOnly(n + 1); };
    out.push_back(groups);

    return out;
}

} // namespace

// Each data row pairs one probe with one window size and runs in its own signed-in window, so
// scroll positions and ticks do not carry over.
class ListEndsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<signin::SignedIn> f;

private slots:
    void initTestCase() { testenv::isolate(); }
    void init()
    {
        f = std::make_unique<signin::SignedIn>();
        askedPlans().clear();
    }
    void cleanup() { f.reset(); }

    void lastRowClearsTheBar_data();
    void lastRowClearsTheBar();
};

void ListEndsTest::lastRowClearsTheBar_data()
{
    QTest::addColumn<int>("probe");
    QTest::addColumn<QSize>("size");
    // The names go by position: names[i] belongs to the i-th probe pushed in probes(). A probe
    // added there needs its name at the same place here.
    const char* names[] = {"server list", "keyword list",
                           "publish tasks", "install page", "package groups"};
    const int count = int(probes().size());
    // Five probes at two sizes give ten rows. Just the index is stored, and the test builds the
    // probes again.
    for (int i = 0; i < count; ++i)
        for (QSize size : {QSize(1024, 750), QSize(1920, 1000)})
            QTest::newRow(qPrintable(QStringLiteral("%1 at %2x%3").arg(names[i]).arg(size.width()).arg(size.height())))
                << i << size;
}

void ListEndsTest::lastRowClearsTheBar()
{
    QFETCH(int, probe);
    QFETCH(QSize, size);
    const Probe pr = probes()[size_t(probe)];
    // Size first, then answers, then the page: it is laid out for this size from the start and its
    // first requests are served.
    f->window->root->resize(size);
    pr.serve(*f, pr.rows);
    Page* p = f->open(pr.route, pr.args.is_null() ? std::nullopt : std::optional<Json>(pr.args));
    QVERIFY(p);
    // The real planning dialog would open a sheet. The replacement notes the server's id and
    // returns no plan at once. It has to be in place before the click below.
    if (auto* install = qobject_cast<InstallPage*>(p))
        install->dialogs.showHostSitePlanDialog = [](QWidget*, const Json& server, Json*,
                                                     std::optional<Json>) -> QCoro::Task<std::optional<Json>> {
            askedPlans() << intOf(server, "id");
            co_return std::nullopt;
        };
    // A timed refresh between measuring and clicking could move or rebuild the rows, so the timers
    // are stopped as soon as the page is open.
    if (auto* cardPage = qobject_cast<CardListPage*>(p))
        cardPage->refreshTimer()->stop();
    if (auto* taskPage = qobject_cast<PublishTaskPage*>(p))
        taskPage->logTimer()->stop();
    PageScaffold* frame = p->findChild<PageScaffold*>();
    QVERIFY(frame && frame->bottomBar());
    QWidget* bar = frame->bottomBar();
    if (pr.route == "/article/keyword/list")
        QVERIFY2(qobject_cast<PageBottomBar*>(bar), "the bar is the kit's opaque bar");
    QTRY_VERIFY(bar->isVisible());
    // Measured anew on each call, because the bar may move while the page is still being laid out.
    const auto barTop = [&] { return bar->mapTo(p, QPoint(0, 0)).y(); };

    // Down to the end, every row made; the load-more line, whenever it shows, lies above the bar.
    QTRY_VERIFY(pr.area(p));
    // Fetched once the poll above has seen it, so it is not null here.
    QAbstractScrollArea* area = pr.area(p);
    QStringList endUnderBar;
    QVERIFY(uitest::scrollToEndUntil(area, [&] {
        if (QWidget* end = pr.endLine(p); end && end->isVisible() && rectIn(end, p).bottom() >= barTop())
            endUnderBar << QString::number(rectIn(end, p).bottom());
        return pr.filled(p);
    }));
    QVERIFY2(endUnderBar.isEmpty(), qPrintable("the load-more line under the bar at " + endUnderBar.join(',')));
    // Then the wheel, as the user ends there.
    QScrollBar* bar2 = area->verticalScrollBar();
    // The lambda is called on each try, so every retry sends another wheel event until the bar is
    // at its maximum. An angle of -480 is four wheel steps of 120, downwards.
    QTRY_VERIFY([&] {
        const QPoint at = area->viewport()->rect().center();
        QWheelEvent wheel(at, area->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -480), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(area->viewport(), &wheel);
        return bar2->value() == bar2->maximum();
    }());
    // On a list that fits the window, value and maximum are both 0 and the check above passes
    // without any scrolling. This makes sure the end was really scrolled to.
    QVERIFY2(bar2->maximum() > 0, "the list is longer than the window");

    const QRect cell = pr.lastCell(p);
    const QRect view(area->viewport()->mapTo(p, QPoint(0, 0)), area->viewport()->size());
    // QRect::bottom() is the last pixel row inside the rectangle, not the one after it: y = 690
    // and height 10 end at 699. With the bar at 700, 699 passes and 700 fails.
    QVERIFY2(cell.bottom() < barTop(), qPrintable(QStringLiteral("last row ends at %1, the bar starts at %2")
                                                       .arg(cell.bottom()).arg(barTop())));
    // Two opposite corners inside the view mean the whole rectangle is. This also catches a row
    // cut off at the top or the side, which the bar check does not see.
    QVERIFY2(view.contains(cell.topLeft()) && view.contains(cell.bottomRight()),
             qPrintable(QStringLiteral("last row %1,%2 %3x%4 outside the list's view")
                            .arg(cell.x()).arg(cell.y()).arg(cell.width()).arg(cell.height())));

    // A tap where the last row's tick is drawn reaches that tick, not the bar's 全选.
    const QPoint tick = pr.lastTick(p);
    // isNull is true for the point (0, 0), the value of a QPoint that was never set.
    QVERIFY(!tick.isNull());
    // The click goes to the native window, not to the checkbox, so Qt itself finds the widget
    // under that point. If the bar lay over the tick, the bar would get the click. Sent straight
    // to the checkbox, the click would pass even when it is covered.
    QTest::mouseClick(f->window->root->windowHandle(), Qt::LeftButton, {}, p->mapTo(f->window->root.get(), tick));
    // Polled, as the page may take a moment to react. The expected text is evaluated again on each
    // try too, since some probes derive it from the current row widgets.
    QTRY_COMPARE(pr.tickState(p), pr.expected(p));
}

TV_TEST_MAIN(ListEndsTest)
#include "test_list_ends.moc"
