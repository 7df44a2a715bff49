// The server site import dialog against a test backend whose panel holds generated sites: servers, paging,
// search, one import, all imports with mixed results and the keyword they use, and bad replies.
#include "servers/ServerSiteImportDialog.h"
#include "servers/SshCdnTestUtil.h"
#include "servers/SshKeyPage.h"
#include "ui/EmptyPlaceholder.h"
#include "ui/FramedBox.h"
#include "ui/KeyedRows.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include "support/TestMain.h"

using namespace drive;

namespace {

// Builds one entry in the shape host_list uses. An empty alias is a case of its own: the server
// row then shows the name instead, as the second server in serversAndTheirSites does.
Json siteImportServer(int id, const char* name, const char* alias, int port = 22)
{
    return Json{{"id", id}, {"name", name}, {"alias", alias}, {"port", port}, {"user", "root"}};
}

// A panel of n sites "s<i>.com"; host.web.search pages of 100 with the keyword as a substring filter.
struct Panel {
    // Read at the moment a request arrives, so a test may change it between two requests;
    // serversAndTheirSites sets it to 0 to give the next server an empty list.
    int sites = 0;
    QSet<QString> failing; // web.import refuses these names
    bool refusalNamesSite = false; // the refusal begins with the site's name, as the stand-in's does
    Json servers = Json::array(); // what host.search answers
    // The handler captures this Panel by pointer. Values set after the call therefore take effect
    // without another install, and the Panel has to outlive the backend's use of the handler.
    void install(TestBackend& b)
    {
        b.handler = [this](const TestBackend::Request& r) -> std::optional<TestBackend::Answer> {
            if (r.method() == "host.web.search") {
                const QString keyword = QString::fromUtf8(r.field("keyword"));
                const int page = r.field("page").toInt();
                Json hits = Json::array();
                for (int i = 1; i <= sites; ++i) {
                    const QString name = QString("s%1.com").arg(i);
                    // An empty keyword is contained in each name, so an unfiltered search returns
                    // the whole panel. With 120 sites "s11" matches eleven names: s11.com and
                    // s110.com to s119.com.
                    if (name.contains(keyword))
                        hits.push_back(Json{{"id", i}, {"name", name.toStdString()}, {"path", "/www/wwwroot/" + name.toStdString()}});
                }
                Json rows = Json::array();
                // Page numbers start at 1. With 250 hits page 3 runs from index 200 to 249 and
                // gives 50 rows; with 100 hits page 2 starts at index 100 and gives none. A
                // missing page field reads as 0, starts at -100 and is stopped by the lower bound.
                for (int i = (page - 1) * 100; i >= 0 && i < int(hits.size()) && i < page * 100; ++i)
                    rows.push_back(hits[i]);
                // The total counts the hits of the whole search, not the rows of this page, so it
                // stays the same from page to page.
                return TestBackend::json(okReply({{"web_list", rows}, {"total", hits.size()}}));
            }
            if (r.method() == "host.search")
                return TestBackend::json(okReply({{"host_list", servers}}));
            if (r.method() == "web.import") {
                const QString name = QString::fromUtf8(r.field("bt_web_name"));
                if (!failing.contains(name))
                    return TestBackend::json(okReply());
                const QByteArray msg = refusalNamesSite ? name.toUtf8() + "已在网站列表中，无需重复导入" : "站点已存在";
                return TestBackend::json(signin::failure(1, msg.constData()));
            }
            // Requests not handled here, such as the ssh.search of the page under the dialog, are
            // left to the answers scripted in init().
            return std::nullopt;
        };
    }
};

} // namespace

class SiteImportTest : public QObject {
    Q_OBJECT

    std::unique_ptr<signin::SignedIn> f;
    // Outlives the backend whose handler points into it: cleanup() resets the sign-in while this
    // member still exists.
    Panel panel;
    // Owns the running dialog coroutine. Assigning a new task while the old dialog is still open
    // would drop that coroutine halfway, which is why the openings wait for isReady() first. A
    // task that was not started yet counts as ready, so the first opening passes straight through.
    QCoro::Task<std::optional<Json>> task;

    // Returns the dialog once its server list has been requested and no overlay is left, or null
    // when a step times out. The caller has to check the pointer, because nothing in here reports
    // a failure. The null default for the preselected server means that none is chosen.
    ServerSiteImportDialog* open(const Json& servers, const Json& preselect = Json())
    {
        panel.servers = servers;
        auto* page = f->open<SshKeyPage>("/site/rsa");
        if (!page)
            return nullptr;
        // The dialog of the previous opening has ended before the next one starts.
        (void)QTest::qWaitFor([this] { return task.isReady(); }, 10000);
        // Taken before the dialog starts, since starting it may already send the request. A second
        // opening in the same test begins with an older count, so waiting for a count above zero
        // would be satisfied too early.
        const int before = f->backend.count("host.search");
        task = showServerSiteImportDialog(page, preselect);
        if (!QTest::qWaitFor([] { return qobject_cast<ServerSiteImportDialog*>(topSheet()) != nullptr; }, 10000))
            return nullptr;
        auto* d = qobject_cast<ServerSiteImportDialog*>(topSheet());
        // The server list has been asked for and its loading form has gone.
        if (!QTest::qWaitFor([&] { return f->backend.count("host.search") > before; }, 10000)
            || !QTest::qWaitFor([] { return !isOverlayShowing(); }, 10000))
            return nullptr;
        return d;
    }
    // Reads the names from the row widgets in display order, so a comparison covers what is shown
    // and its order, not just the data behind it.
    static QStringList siteNames(ServerSiteImportDialog* d)
    {
        QStringList out;
        for (QWidget* w : d->siteRows()->rows())
            out << named<TextView>(w, "siteName")->text();
        return out;
    }
    // Clicks the server at this row index and returns when its first page has been handled. A
    // failed QTRY_VERIFY leaves this helper but not the calling test, which goes on to its own
    // checks.
    void choose(ServerSiteImportDialog* d, int index)
    {
        const int before = f->backend.count("host.web.search");
        click(d->serverRows()->rows()[index]);
        // The new request is awaited before the idle state. Right after the click the dialog may
        // not be busy yet, and the next check alone would then pass before the search had begun.
        QTRY_VERIFY(f->backend.count("host.web.search") > before);
        // Just the loading form is waited out, not overlays in general: badServerAndSiteReplies
        // also comes through here, and its failed search may leave a message on screen that the
        // test looks at afterwards.
        QTRY_VERIFY(!d->state().busy && OverlayLayer::currentForm() != QLatin1String("loading"));
    }
    // Scrolls the site list to its end until every page is in.
    static void scrollToEnd(ServerSiteImportDialog* d)
    {
        auto* scroll = named<QScrollArea>(d, "siteList");
        QElapsedTimer t;
        t.start();
        // The time limit ends the loop without reporting anything, so a caller that depends on the
        // last page checks reachedEnd itself.
        while (!d->state().reachedEnd && t.elapsed() < 15000) {
            QTest::qWait(50);
            // The maximum is read anew in each round because added rows make the list longer. With
            // 250 sites the first end is that of 100 rows, and reaching it brings in page 2; the
            // next end lies further down and brings in page 3. The wait before it gives the layout
            // time to take in the new rows.
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            QTRY_VERIFY(!d->state().busy && !isOverlayShowing());
        }
    }
    // Keeps the order of sending and the repeats, so a comparison also fixes how many searches
    // were made.
    static QList<QByteArray> searchedKeywords(const TestBackend& b)
    {
        QList<QByteArray> out;
        for (const auto& r : sent(b, "host.web.search"))
            out << r.field("keyword");
        return out;
    }
    static void confirm()
    {
        QTRY_VERIFY(topSheet() && topSheet()->objectName() == "confirmDialog");
        click(named<QPushButton>(topSheet(), "confirmButton"));
    }

private slots:
    void initTestCase() { testenv::isolate(); }
    // Runs before each test and each data row. A new backend makes the request counts start at
    // zero, and a new Panel drops the sites and refusals of the previous run. The key list is
    // scripted because the dialog is opened over the key page, which loads it.
    void init()
    {
        f = std::make_unique<signin::SignedIn>();
        f->backend.script("ssh.search", okReply({{"ssh_list", Json::array()}}));
        panel = Panel{};
        panel.install(f->backend);
    }
    // Order matters: the overlay goes first, then a dialog the test left open is told to finish,
    // and the short wait lets the event loop carry that out while the window and backend still
    // exist. Only then is the sign-in destroyed.
    void cleanup()
    {
        uitest::dismissOverlay();
        if (DialogSheet* s = topSheet())
            s->finish();
        QTest::qWait(20);
        f.reset();
    }

    void serversAndTheirSites();
    void pagesLoadAsTheEndComesIntoView_data();
    void pagesLoadAsTheEndComesIntoView();
    void searchStartsOver();
    void importOne();
    void importAllCountsSuccessesAndFailures_data();
    void importAllCountsSuccessesAndFailures();
    void importAllUsesTheLastSearchedKeyword();
    void importAllNeedsAServer();
    void openedForAServerChoosesIt();
    void badServerAndSiteReplies_data();
    void badServerAndSiteReplies();
};

void SiteImportTest::serversAndTheirSites()
{
    panel.sites = 3;
    ServerSiteImportDialog* d = open(Json::array({siteImportServer(1, "10.0.0.1", "web"), siteImportServer(2, "db.example.org", "", 2222)}));
    QVERIFY(d);
    QCOMPARE(d->title(), QString("从服务器导入网站"));
    // A list with one empty value means that the field is sent exactly once and empty, rather than
    // left out.
    QCOMPARE(sent(f->backend, "host.search").first().values("keyword"), QList<QByteArray>{QByteArray()});
    QTRY_COMPARE(d->serverRows()->count(), 2);
    QCOMPARE(named<TextView>(d->serverRows()->rows()[0], "serverName")->text(), QString("web"));
    QCOMPARE(named<TextView>(d->serverRows()->rows()[1], "serverName")->text(), QString("db.example.org"));
    // The shown text may contain zero-width spaces as break points, so they are removed before
    // comparing. The port after the host is the 2222 given above.
    QCOMPARE(named<TextView>(d->serverRows()->rows()[1], "serverHost")->text().remove(QChar(0x200B)),
             QString("主机：db.example.org:2222"));
    QTRY_VERIFY(named<EmptyPlaceholder>(d, "noServerChosen")->isVisible());
    snapshot(f->window->root.get(), "site_import_no_server");
    QTRY_VERIFY(!d->searchField()->isVisible());

    choose(d, 1);
    const auto r = sent(f->backend, "host.web.search").first();
    // Row 1 holds the server with id 2, so this tells the id apart from the row index.
    QCOMPARE(r.field("host_id"), QByteArray("2"));
    QCOMPARE(r.field("page"), QByteArray("1"));
    QVERIFY(r.has("keyword"));
    QTRY_COMPARE(siteNames(d), (QStringList{"s1.com", "s2.com", "s3.com"}));
    QCOMPARE(named<TextView>(d->siteRows()->rows()[0], "sitePath")->text().remove(QChar(0x200B)),
             QString("根目录:/www/wwwroot/s1.com"));
    snapshot(f->window->root.get(), "site_import");
    // Three rows do not fill a page of 100, so the first reply already ends the list and no
    // further request is needed.
    QTRY_VERIFY(d->state().reachedEnd);
    QTRY_VERIFY(!named<TextView>(d, "loadingMore")->isVisible());
    QTRY_VERIFY(d->searchField()->isVisible());
    auto* chosen = static_cast<FramedBox*>(d->serverRows()->rows()[1]);
    QTRY_VERIFY(chosen->isSelected());
    // The selection is also checked by its look: the frame of the chosen server is wider than that
    // of its neighbour.
    QTRY_VERIFY(chosen->borderWidth() > static_cast<FramedBox*>(d->serverRows()->rows()[0])->borderWidth());

    panel.sites = 0;
    choose(d, 0);
    QTRY_VERIFY(named<EmptyPlaceholder>(d, "noSites")->isVisible());
    QTRY_COMPARE(d->siteRows()->count(), 0);
}

// The end is found by a page that is not full, not by the total. For 100 sites the first reply
// already reports a total of 100, yet a second request is expected, whose empty page ends the
// list. For 250 sites the pages hold 100, 100 and 50 rows, and the short third one ends it.
void SiteImportTest::pagesLoadAsTheEndComesIntoView_data()
{
    QTest::addColumn<int>("sites");
    QTest::addColumn<int>("requests");
    QTest::newRow("100 sites: the empty second page ends it") << 100 << 2;
    QTest::newRow("250 sites in three pages") << 250 << 3;
}

void SiteImportTest::pagesLoadAsTheEndComesIntoView()
{
    QFETCH(int, sites);
    QFETCH(int, requests);
    panel.sites = sites;
    ServerSiteImportDialog* d = open(Json::array({siteImportServer(1, "10.0.0.1", "")}));
    QVERIFY(d);
    choose(d, 0);
    QTRY_COMPARE(d->siteRows()->count(), 100);
    QVERIFY(!d->state().reachedEnd);
    QTRY_VERIFY(named<TextView>(d, "loadingMore")->isVisible());
    // Not in view yet: nothing more is asked for.
    QTest::qWait(100);
    // The first page overflows the view, so its end is out of sight, and the single request is the
    // one made by choosing the server.
    QCOMPARE(f->backend.count("host.web.search"), 1);
    scrollToEnd(d);
    QVERIFY(d->state().reachedEnd);
    QCOMPARE(f->backend.count("host.web.search"), requests);
    QList<QByteArray> pages;
    for (const auto& r : sent(f->backend, "host.web.search"))
        pages << r.field("page");
    QCOMPARE(pages.size(), requests);
    // Together with the number of requests this shows that the page number went up by one per
    // request: the third request asks for page 3.
    QCOMPARE(pages.last(), QByteArray::number(requests));
    QTRY_COMPARE(d->siteRows()->count(), sites);
    QTRY_VERIFY(!named<TextView>(d, "loadingMore")->isVisible());
}

void SiteImportTest::searchStartsOver()
{
    panel.sites = 120;
    ServerSiteImportDialog* d = open(Json::array({siteImportServer(1, "10.0.0.1", "")}));
    QVERIFY(d);
    choose(d, 0);
    // Loads both pages first, so that the page counter has moved on and the list holds 120 rows.
    // The search then has to reset the counter and replace the rows instead of adding to them.
    scrollToEnd(d);
    QTRY_COMPARE(d->siteRows()->count(), 120);
    typeInto(d->searchField(), "s11");
    click(withRole(d, "search"));
    // Waiting for the keyword comes before waiting for the idle state, because the last request is
    // still the one from scrolling until the search has been sent.
    QTRY_COMPARE(sent(f->backend, "host.web.search").last().field("keyword"), QByteArray("s11"));
    QTRY_VERIFY(!d->state().busy && !isOverlayShowing());
    QCOMPARE(sent(f->backend, "host.web.search").last().field("page"), QByteArray("1"));
    QCOMPARE(sent(f->backend, "host.web.search").last().field("keyword"), QByteArray("s11"));
    QTRY_COMPARE(siteNames(d), (QStringList{"s11.com", "s110.com", "s111.com", "s112.com", "s113.com", "s114.com",
                                        "s115.com", "s116.com", "s117.com", "s118.com", "s119.com"}));
}

void SiteImportTest::importOne()
{
    panel.sites = 2;
    panel.failing = {"s2.com"};
    ServerSiteImportDialog* d = open(Json::array({siteImportServer(4, "10.0.0.4", "")}));
    QVERIFY(d);
    choose(d, 0);
    QWidget* button = withRole(d->siteRows()->rows()[0], "importSite");
    QCOMPARE(button->toolTip(), QString("导入当前网站"));
    click(button);
    // Waited for here as well as in confirm(), because the title and message are read before the
    // button is pressed.
    QTRY_VERIFY(topSheet() && topSheet()->objectName() == "confirmDialog");
    QCOMPARE(named<TextView>(topSheet(), "confirmTitle")->text(), QString("导入网站"));
    QCOMPARE(named<TextView>(topSheet(), "confirmMessage")->text(), QString("即将从服务器导入网站：s1.com。"));
    confirm();
    QTRY_COMPARE(OverlayLayer::currentForm(), QString("success"));
    QTRY_COMPARE(OverlayLayer::currentText(), QString("s1.com导入成功"));
    const auto r = sent(f->backend, "web.import").first();
    QCOMPARE(r.field("host_id"), QByteArray("4"));
    QCOMPARE(r.field("bt_sid"), QByteArray("1"));
    QCOMPARE(r.field("bt_web_name"), QByteArray("s1.com"));
    QCOMPARE(r.field("path"), QByteArray("/www/wwwroot/s1.com"));
    // Removes the success message, so that the checks after the second import see that import's
    // own message.
    QVERIFY(uitest::dismissOverlay());

    click(withRole(d->siteRows()->rows()[1], "importSite"));
    confirm();
    QTRY_COMPARE(OverlayLayer::currentForm(), QString("info"));
    QTRY_COMPARE(OverlayLayer::currentText(), QString("站点已存在"));
    // The rows stay.
    QCOMPARE(d->siteRows()->count(), 2);
}

// The counts add up to the number of sites: 130 sites with two refusals give 128 successes, and 5
// with two give 3. The refusals are listed in panel order, s3.com before s120.com, one per line.
void SiteImportTest::importAllCountsSuccessesAndFailures_data()
{
    QTest::addColumn<int>("sites");
    QTest::addColumn<QStringList>("failing");
    QTest::addColumn<bool>("namesSite");
    QTest::addColumn<QString>("message");
    QTest::newRow("all succeed over three pages") << 250 << QStringList() << false << "已成功导入所有站点";
    QTest::newRow("mixed") << 130 << QStringList{"s3.com", "s120.com"} << false
                           << "导入完成：成功 128 个，失败 2 个\ns3.com：站点已存在\ns120.com：站点已存在";
    // A refusal that names the site already is not prefixed with the name again.
    QTest::newRow("refusals naming their site") << 5 << QStringList{"s2.com", "s4.com"} << true
        << "导入完成：成功 3 个，失败 2 个\ns2.com已在网站列表中，无需重复导入\ns4.com已在网站列表中，无需重复导入";
}

void SiteImportTest::importAllCountsSuccessesAndFailures()
{
    QFETCH(int, sites);
    QFETCH(QStringList, failing);
    QFETCH(bool, namesSite);
    QFETCH(QString, message);
    panel.sites = sites;
    panel.refusalNamesSite = namesSite;
    panel.failing = QSet<QString>(failing.begin(), failing.end());
    ServerSiteImportDialog* d = open(Json::array({siteImportServer(1, "10.0.0.1", "")}));
    QVERIFY(d);
    choose(d, 0);
    click(withRole(d, "importAll"));
    QTRY_VERIFY(topSheet() && topSheet()->objectName() == "confirmDialog");
    QCOMPARE(named<TextView>(topSheet(), "confirmTitle")->text(), QString("导入所有网站"));
    confirm();
    // One request per site, refused ones included, so a refusal must not stop the run. The long
    // limit leaves room for the 250 imports of the largest row.
    QVERIFY(QTest::qWaitFor([&] { return f->backend.count("web.import") == sites; }, 60000));
    QTRY_COMPARE(OverlayLayer::currentText(), message);
    QTRY_COMPARE(OverlayLayer::currentForm(), failing.isEmpty() ? QString("success") : QString("info"));
    // The first search comes from choosing the server, the others from the import run, which
    // starts again at page 1. Integer division gives the run's pages: 250 sites need 2 + 1 = 3, so
    // 4 searches in all; 130 need 2, so 3; 5 need 1, so 2.
    QCOMPARE(f->backend.count("host.web.search"), 1 + (sites / 100 + 1));
    // The run has its own page counter: the list is as it was.
    QCOMPARE(d->siteRows()->count(), std::min(sites, 100));
    // After one full page the list's counter stands at 2, the page it would ask for next. A run
    // sharing that counter would have moved it on.
    if (sites >= 100)
        QCOMPARE(d->state().page, 2);
}

void SiteImportTest::importAllUsesTheLastSearchedKeyword()
{
    panel.sites = 30;
    ServerSiteImportDialog* d = open(Json::array({siteImportServer(1, "10.0.0.1", "")}));
    QVERIFY(d);
    choose(d, 0);
    typeInto(d->searchField(), "s2");
    click(withRole(d, "search"));
    QTRY_COMPARE(sent(f->backend, "host.web.search").last().field("keyword"), QByteArray("s2"));
    QTRY_VERIFY(!d->state().busy && !isOverlayShowing());
    // Typed after the search, never searched.
    typeInto(d->searchField(), "s1");
    click(withRole(d, "importAll"));
    confirm();
    QTRY_COMPARE(OverlayLayer::currentText(), QString("已成功导入所有站点"));
    // The three searches are choosing the server, pressing search and the import run. The text
    // typed last does not appear among them.
    QCOMPARE(searchedKeywords(f->backend), (QList<QByteArray>{"", "s2", "s2"}));
    QCOMPARE(f->backend.count("web.import"), 11); // s2, s20 .. s29
    // The count alone would not tell the keywords apart: "s1" also matches eleven of the 30 sites,
    // s1 and s10 to s19. The names settle which keyword was used.
    for (const auto& r : sent(f->backend, "web.import"))
        QVERIFY(r.field("bt_web_name").startsWith("s2"));
}

void SiteImportTest::importAllNeedsAServer()
{
    ServerSiteImportDialog* d = open(Json::array({siteImportServer(1, "10.0.0.1", "")}));
    QVERIFY(d);
    click(withRole(d, "importAll"));
    QTRY_COMPARE(OverlayLayer::currentForm(), QString("info"));
    QTRY_COMPARE(OverlayLayer::currentText(), QString("请先选择左侧的服务器"));
    // The one sheet is the import dialog itself, so the refusal comes before a confirmation is
    // asked for.
    QCOMPARE(sheetCount(), 1);
    QCOMPARE(f->backend.count("host.web.search"), 0);

    QVERIFY(uitest::dismissOverlay());
    // The same test opens the dialog again with no servers. Finishing the first one lets its task
    // end, which open() waits for.
    topSheet()->finish();
    d = open(Json::array());
    QVERIFY(d);
    QTRY_VERIFY(named<EmptyPlaceholder>(d, "emptyPlaceholder")->isVisible());
    QCOMPARE(named<EmptyPlaceholder>(d, "emptyPlaceholder")->title(), QString("请先添加服务器"));
    QTRY_VERIFY(!named<QWidget>(d, "serverPane")->isVisible());
}

void SiteImportTest::openedForAServerChoosesIt()
{
    panel.sites = 2;
    // The preselected server is the second in the list, so a dialog that simply took the first one
    // would fail the id checks. Nothing is clicked before the sites arrive.
    ServerSiteImportDialog* d = open(Json::array({siteImportServer(1, "10.0.0.1", ""), siteImportServer(2, "10.0.0.2", "")}), siteImportServer(2, "10.0.0.2", ""));
    QVERIFY(d);
    QTRY_COMPARE(d->siteRows()->count(), 2);
    QCOMPARE(intOf(d->state().chosenServer, "id"), 2);
    QCOMPARE(sent(f->backend, "host.web.search").first().field("host_id"), QByteArray("2"));
    // Closing hands nothing back.
    click(d->closeButton());
    QTRY_VERIFY(task.isReady());
    // The result is an empty optional. Moving the task out leaves the member without a coroutine
    // for what follows.
    QVERIFY(!QCoro::waitFor(std::move(task)));
}

void SiteImportTest::badServerAndSiteReplies_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("sitesFail");
    // Just the names and the number of the bad replies are used here, so the field name passed in
    // does not matter. The test builds the list again with the real field and picks by index,
    // which relies on the same order for both.
    const QList<BadReply> rows = badReplies("x");
    for (int i = 0; i < rows.size(); ++i) {
        QTest::newRow(qPrintable(QString("servers: ") + rows[i].name)) << i << false;
        QTest::newRow(qPrintable(QString("sites: ") + rows[i].name)) << i << true;
    }
}

void SiteImportTest::badServerAndSiteReplies()
{
    QFETCH(int, kind);
    QFETCH(bool, sitesFail);
    const BadReply bad = badReplies(sitesFail ? "web_list" : "host_list")[kind];
    // The panel's handler would answer both searches with good replies, so it is removed and the
    // scripted answers take its place.
    f->backend.handler = {};
    if (sitesFail)
        f->backend.script("host.web.search", bad.answer);
    const Json servers = Json::array({siteImportServer(1, "10.0.0.1", "")});
    if (!sitesFail)
        f->backend.script("host.search", bad.answer);
    else
        f->backend.script("host.search", okReply({{"host_list", servers}}));
    auto* page = f->open<SshKeyPage>("/site/rsa");
    QVERIFY(page);
    (void)QTest::qWaitFor([this] { return task.isReady(); }, 10000);
    // The dialog is started directly because open() returns null as long as an overlay is showing,
    // and a failed server list may leave its message up.
    task = showServerSiteImportDialog(page, Json());
    QTRY_VERIFY(qobject_cast<ServerSiteImportDialog*>(topSheet()));
    auto* d = qobject_cast<ServerSiteImportDialog*>(topSheet());
    QVERIFY(d);
    if (sitesFail) {
        // In this case the server list is good. Its loading form has to be gone before a server
        // can be clicked.
        QTRY_VERIFY(!isOverlayShowing());
        choose(d, 0);
        QVERIFY(settledAfter(bad.failure));
        QTRY_VERIFY(!d->state().busy);
        QCOMPARE(d->siteRows()->count(), 0);
    } else {
        QVERIFY(settledAfter(bad.failure));
        QCOMPARE(d->serverRows()->count(), 0);
    }
    QVERIFY(uitest::dismissOverlay());
    // Still usable: the close button closes it.
    click(d->closeButton());
    QTRY_VERIFY(task.isReady());
}

// The test class is declared in this source file, so the code moc generates for it has to be
// included here, after the class.
TV_TEST_MAIN(SiteImportTest)
#include "test_site_import.moc"
