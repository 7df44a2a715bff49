// The package catalogue against a test backend that pages its packages: pages of 50 one after the other, a
// category change during a slow load restarts at page 1 and drops the old reply, the side panel, and bad replies.
#include "building/InstallPage.h"
#include "building/PackageCatalogPage.h"
#include "building/PackageTiles.h"
#include "ui/EmptyPlaceholder.h"
#include "ui/FormCheckbox.h"
#include "ui/SharedText.h"
#include "support/PageFixture.h"
#include "BuildingTestUtil.h"
#include "support/TestMain.h"

using namespace buildingtest;

// Runs the package catalogue page against a simulated server and checks which requests it sends
// and what it then shows. serveCatalogue() works out a search reply from the filter and page
// number in the request, while scriptCategories() scripts a fixed category list; both must be in
// place before the page opens, because opening it starts the loading. The fields for size and
// delay are read when a request arrives, so a test may set them after serveCatalogue(). names()
// and pagesAsked() give the two sides to compare: cells on screen and requests sent. badReplies()
// does without the simulated catalogue and scripts faulty answers instead.
class PackageCatalogTest : public QObject {
    Q_OBJECT

    std::unique_ptr<signin::SignedIn> f;
    int matching = 120;     // packages without a category filter
    // Page numbers start at 1, so 0 delays no page.
    int slowPage = 0;       // this page answers after slowMs
    int slowMs = 0;

    // Package i belongs to category 1 + i % 2; a filter by category 2 gives the odd ones.
    void serveCatalogue()
    {
        // The lambda holds this and not copies of the fields. With nullopt it leaves other
        // methods, such as the category search, to their scripted answers.
        f->backend.handler = [this](const TestBackend::Request& r) -> std::optional<TestBackend::Answer> {
            if (r.method() != "app.agent.search")
                return std::nullopt;
            QList<int> cids;
            for (const QByteArray& v : r.values("cid_list"))
                cids << v.toInt();
            Json all = Json::array();
            // The filter runs before paging, so page numbers count within the filtered list. With
            // 120 packages and cid 2, i = 1, 3, 5 and so on pass, which leaves 60.
            for (int i = 0; i < matching; ++i)
                if (cids.isEmpty() || cids.contains(1 + i % 2))
                    all.push_back(package("m" + std::to_string(i), "pkg " + std::to_string(i)));
            const int page = r.field("page").toInt();
            const int size = r.field("page_size").toInt();
            Json list = Json::array();
            // The upper bound cuts the last page short: page 3 of 120 at size 50 runs from 100 to
            // min(120, 150) = 120 and holds 20 packages. A page past the end comes back empty.
            for (int i = (page - 1) * size; i < std::min<int>(int(all.size()), page * size); ++i)
                list.push_back(all[size_t(i)]);
            // The total is the size of the filtered list, not of this page. The delay looks at the
            // page number alone, so page 2 of a filtered list is as slow as page 2 of the full
            // one.
            return TestBackend::json(listReply("app_list", list, std::int64_t(all.size())), page == slowPage ? slowMs : 0);
        };
    }
    void scriptCategories(const Json& cats)
    {
        f->backend.script("app.agent.cate.search", listReply("cate_list", cats));
    }
    static Json twoCategories() { return Json::array({Json{{"id", 1}, {"name", "商城"}}, Json{{"id", 2}, {"name", "资讯"}}}); }
    static QStringList names(PackageCatalogPage* p)
    {
        QStringList out;
        // Rows that are not a PackageCell are skipped, so the size of the result counts packages
        // only.
        for (QWidget* w : p->grid()->rows())
            if (auto* c = qobject_cast<PackageCell*>(w))
                out << c->findChild<TextView*>("packageName")->text();
        return out;
    }
    QList<QByteArray> pagesAsked() const
    {
        QList<QByteArray> out;
        // One entry per search in the order received, as page, colon, category ids: "1:" is page 1
        // without a filter and "1:2" is page 1 of category 2.
        for (const auto& r : f->backend.requests)
            if (r.method() == "app.agent.search")
                out << r.field("page") + ":" + r.values("cid_list").join(',');
        return out;
    }
    static QList<FormCheckbox*> categories(PackageCatalogPage* p) { return withRole<FormCheckbox>(p, "category"); }

private slots:
    void initTestCase() { testenv::isolate(); }
    void init()
    {
        f = std::make_unique<signin::SignedIn>();
        // One test object serves the whole run, so values set by the previous test must be put
        // back here.
        matching = 120;
        slowPage = 0;
        slowMs = 0;
    }
    void cleanup() { f.reset(); }

    void pagesFollowOneAnother();
    void categoryChangeDuringASlowLoad();
    void untickingTheLastCategoryReloadsAll();
    void noCategoriesNoPanel();
    void zeroPackages();
    void tapOpensInstall();
    void badReplies_data();
    void badReplies();
};

void PackageCatalogTest::pagesFollowOneAnother()
{
    serveCatalogue();
    scriptCategories(twoCategories());
    PackageCatalogPage* p = f->open<PackageCatalogPage>("/app_list", Json{{"type", "app_agent_list"}});
    QVERIFY(p);
    QTRY_COMPARE_WITH_TIMEOUT(p->state().packages.size(), size_t(120), 15000);
    // 50 + 50 + 20 packages make three requests, none of them with a category.
    QCOMPARE(pagesAsked(), (QList<QByteArray>{"1:", "2:", "3:"}));
    for (const auto& r : f->backend.requests)
        if (r.method() == "app.agent.search")
            QVERIFY(!r.has("re_index"));
    QTRY_COMPARE(names(p).size(), 120);
    QTRY_COMPARE(names(p).first(), QString("pkg 0"));
    QTRY_VERIFY(!p->grid()->findChild<QWidget*>("loadingCell"));
    // Leaves time for a surplus fourth request to show up; with 120 of 120 loaded there must be
    // none.
    QTest::qWait(200);
    QCOMPARE(f->backend.count("app.agent.search"), 3);
    QTRY_VERIFY(p->categoryPanel()->isVisible());
    QTRY_COMPARE(categories(p).size(), 2);
    QTRY_VERIFY(!isOverlayShowing());
}

void PackageCatalogTest::categoryChangeDuringASlowLoad()
{
    serveCatalogue();
    // Page 1 still answers at once, which puts the first cells on screen while page 2 hangs for
    // 800 ms.
    slowPage = 2;
    slowMs = 800;
    scriptCategories(twoCategories());
    PackageCatalogPage* p = f->open<PackageCatalogPage>("/app_list");
    QVERIFY(p);
    QTRY_COMPARE(f->backend.count("app.agent.search"), 2); // page 2 of all packages is on its way
    QTRY_VERIFY(p->grid()->findChild<QWidget*>("loadingCell"));
    // Index 1 is the category with id 2, as the "1:2" below confirms.
    click(categories(p)[1]->box());
    // The restart goes out at once, with the new category, from page 1.
    // (its own page 2 may follow at once when the loading cell is still in view)
    QTRY_VERIFY(f->backend.count("app.agent.search") >= 3);
    QCOMPARE(pagesAsked()[2], QByteArray("1:2"));
    QTRY_COMPARE(p->state().packages.size(), size_t(60));
    QTest::qWait(1000); // the slow old page has come back by now and must change nothing
    // The old page 2 carried 50 packages, so a page that still took it in would hold 110 here.
    QCOMPARE(p->state().packages.size(), size_t(60));
    // mid(4) cuts off "pkg ", so "pkg 7" gives 7; a package from the old unfiltered list would
    // show up as an even number.
    for (const QString& n : names(p))
        QVERIFY2(n.mid(4).toInt() % 2 == 1, qPrintable(n)); // category 2 only
    QTRY_COMPARE(p->state().total, std::int64_t(60));
    // 50 + 10 packages reach the total of 60, so the filtered list ends with its second page.
    QTRY_COMPARE(pagesAsked().last(), QByteArray("2:2"));
    QTRY_VERIFY(!isOverlayShowing());
}

void PackageCatalogTest::untickingTheLastCategoryReloadsAll()
{
    serveCatalogue();
    // 30 packages fit on one page, so the category clicks are the only reason for further
    // searches.
    matching = 30;
    scriptCategories(twoCategories());
    PackageCatalogPage* p = f->open<PackageCatalogPage>("/app_list");
    QVERIFY(p);
    QTRY_COMPARE(names(p).size(), 30);
    click(categories(p)[0]->box());
    // Category 1 holds the even numbers from 0 to 28, which makes 15.
    QTRY_COMPARE(names(p).size(), 15);
    QTRY_COMPARE(json::q(json::dump(p->state().chosenIds)), json::q(json::dump(Json::array({1}))));
    click(categories(p)[0]->box());
    QTRY_COMPARE(names(p).size(), 30);
    // With no category ticked the request carries no cid_list values at all, which the simulated
    // server takes as no filter.
    QTRY_COMPARE(pagesAsked().last(), QByteArray("1:"));
    QTRY_VERIFY(p->state().chosenIds.empty());
}

void PackageCatalogTest::noCategoriesNoPanel()
{
    serveCatalogue();
    matching = 3;
    scriptCategories(Json::array());
    PackageCatalogPage* p = f->open<PackageCatalogPage>("/app_list");
    QVERIFY(p);
    QTRY_COMPARE(names(p).size(), 3);
    QTRY_VERIFY(!p->categoryPanel()->isVisible());
}

void PackageCatalogTest::zeroPackages()
{
    serveCatalogue();
    matching = 0;
    scriptCategories(twoCategories());
    PackageCatalogPage* p = f->open<PackageCatalogPage>("/app_list");
    QVERIFY(p);
    QTRY_VERIFY(p->emptyView()->isVisible());
    QTRY_COMPARE(p->emptyView()->title(), QString("没有找到站包"));
    // Zero cells also means that no loading cell stays behind in the grid.
    QTRY_COMPARE(p->grid()->count(), 0);
}

void PackageCatalogTest::tapOpensInstall()
{
    serveCatalogue();
    matching = 2;
    scriptCategories(Json::array());
    PackageCatalogPage* p = f->open<PackageCatalogPage>("/app_list");
    QVERIFY(p);
    QTRY_COMPARE(names(p).size(), 2);
    click(p->grid()->rows()[1]);
    QTRY_VERIFY(f->window->topAs<InstallPage>());
    // The install page must receive the whole package record. The handler built m1 with the same
    // helper, so the two dumps match only if no field was lost or changed on the way.
    QCOMPARE(json::q(json::dump(f->window->topAs<InstallPage>()->args())), json::q(json::dump(package("m1", "pkg 1"))));
}

void PackageCatalogTest::badReplies_data()
{
    addBadReplyRows("code 17, then the catalogue");
}

void PackageCatalogTest::badReplies()
{
    QFETCH(Bad, kind);
    QFETCH(bool, message);
    f->backend.script("app.agent.cate.search", badAnswer(kind, "cate_list"));
    f->backend.script("app.agent.search", badAnswer(kind, "app_list"));
    // The good replies are scripted after the bad ones. The two packages expected below can only
    // appear if the page asks again after code 17.
    if (kind == Bad::Code17) {
        scriptCategories(twoCategories());
        f->backend.script("app.agent.search", listReply("app_list", packages(2), 2));
    }
    PackageCatalogPage* p = f->open<PackageCatalogPage>("/app_list");
    QVERIFY(p);
    // The data row says whether this kind of fault has to be reported to the user or passes
    // without a message.
    if (message) {
        QTRY_COMPARE(OverlayLayer::currentForm(), QString("error"));
        QTRY_VERIFY(!OverlayLayer::currentText().isEmpty());
    } else {
        QTRY_VERIFY(!isOverlayShowing());
    }
    // Gives repeated requests time to go out before they are counted below.
    QTest::qWait(200);
    if (kind == Bad::Code17) {
        QTRY_COMPARE(names(p).size(), 2);
        QTRY_VERIFY(p->categoryPanel()->isVisible());
    } else {
        QVERIFY(names(p).isEmpty());
        QVERIFY(!p->categoryPanel()->isVisible());
        // A broken "total" never starts an endless run of requests.
        QVERIFY(f->backend.count("app.agent.search") <= 2);
    }
}

TV_TEST_MAIN(PackageCatalogTest)
#include "test_package_catalog.moc"
