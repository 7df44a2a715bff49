// The site picker's paging when the backend fails: a failed next page is asked for again on the next scroll to
// the end, and a group switch that fails leaves the sites shown and their count as they were.
#include "sites/SitePickerDialog.h"
#include "sites/SiteTestUtil.h"
#include "ui/KeyedRows.h"
#include "ui/Overlay.h"

#include <QScrollArea>
#include <QScrollBar>
#include "support/TestMain.h"

using namespace sitetest;

class SiteChoicePagingTest : public QObject {
    Q_OBJECT

    std::unique_ptr<signin::SignedIn> f;
    std::optional<QCoro::Task<Json>> shown;
    std::optional<QCoro::Task<std::optional<Json>>> picked;

    Page* owner()
    {
        auto* page = new signin::FramedPage;
        shown.emplace(f->window->nav->pushPage(page));
        return page;
    }

private slots:
    void initTestCase() { testenv::isolate(); }
    void init() { f = std::make_unique<signin::SignedIn>(); }
    void cleanup()
    {
        picked.reset();
        f.reset();
        shown.reset();
    }

    void failedPagesKeepTheList();
};

void SiteChoicePagingTest::failedPagesKeepTheList()
{
    // Every group holds 300 sites, 100 a page; the first page 2 fails, and so does every page of group 2.
    int pageTwoAsked = 0;
    f->backend.handler = [&pageTwoAsked](const TestBackend::Request& r) -> std::optional<TestBackend::Answer> {
        if (r.method() == "web.group.search")
            return TestBackend::json(Json{{"code", 0}, {"group_list", Json::array({Json{{"id", 2}, {"name", "News"}}})}});
        if (r.method() != "web.search")
            return std::nullopt;
        const int page = r.field("page").toInt();
        if (r.field("gid") == "2" || (page == 2 && ++pageTwoAsked == 1))
            return TestBackend::json(Json{{"code", 1}, {"msg", "读取太快"}});
        Json list = Json::array();
        for (int i = (page - 1) * 100; i < page * 100; ++i)
            list.push_back(Json{{"id", 100 + i}, {"title", "s" + std::to_string(i)}, {"domain", Json::array({"s.com"})}});
        return TestBackend::json(Json{{"code", 0}, {"total", 300}, {"web_list", list}});
    };
    picked.emplace(showSitePickerDialog(owner(), Json()));
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<SitePickerDialog*>(f->window->topSheet()), 10000);
    auto* d = qobject_cast<SitePickerDialog*>(f->window->topSheet());
    QTRY_VERIFY_WITH_TIMEOUT(!isOverlayShowing() && d->siteRows()->count() == 100, 10000);
    QScrollBar* bar = d->findChild<QScrollArea*>("pickerList")->verticalScrollBar();
    QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > 0, 10000);

    bar->setValue(bar->maximum());
    QTRY_COMPARE_WITH_TIMEOUT(OverlayLayer::currentText(), QString("读取太快"), 10000);
    QCOMPARE(d->siteRows()->count(), 100);
    QVERIFY(d->loadingMore()->isVisible());

    // The end comes into view again: the same page is asked for once more and comes.
    bar->setValue(0);
    bar->setValue(bar->maximum());
    QTRY_COMPARE_WITH_TIMEOUT(d->siteRows()->count(), 200, 10000);
    QCOMPARE(pageTwoAsked, 2);

    // A group whose list fails: the sites shown stay, and so does what "更多" and the count read from them.
    QTRY_COMPARE_WITH_TIMEOUT(d->groupRows()->count(), 2, 10000);
    const int before = int(all(f->backend, "web.search").size());
    QTest::mouseClick(d->groupRows()->rows()[1], Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(int(all(f->backend, "web.search").size()), before + 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!isOverlayShowing() || OverlayLayer::currentText() == QString("读取太快"), 10000);
    QCOMPARE(d->siteRows()->count(), 200);
    QVERIFY(d->loadingMore()->isVisible());
}

TV_TEST_MAIN(SiteChoicePagingTest)
#include "test_site_choice_paging.moc"
