// The product task page under both routes: cards with their rule line, the one-second refresh that waits for
// a slow backend and reports a failure once, stopping a task, and leaving the page.
#include "products/ProductPublishPage.h"
#include "products/ProductSpiderPage.h"
#include "support/PageFixture.h"
#include "ProductTestUtil.h"
#include "ui/EmptyPlaceholder.h"
#include "ui/SharedText.h"

#include <QPushButton>
#include <QTimer>
#include "support/TestMain.h"

using namespace producttest;

// These cases check the task page, which asks product.cron.search again on a one-second timer and
// updates its cards from each reply. A case scripts a first answer, opens the page, then scripts
// another and waits for the next refresh to pick it up. Request counts show how the timer behaves:
// that it waits for a running request, keeps going after a failure and ends with the page. Such
// counts are read after running requests have settled wherever a late one could blur them.
class ProductTasksTest : public QObject {
    Q_OBJECT

    static Json task(int id, const char* type, int repeat, const char* msg)
    {
        // The price fields are fixed because the rule line prints them as they are, 5 and 1.2. The
        // cases vary type, repeat and msg, which decide what a card shows.
        return Json{{"id", id}, {"title", "发布产品"}, {"type", type}, {"diff_price", "5"}, {"rate_price", "1.2"},
                    {"repeat", repeat}, {"msg", msg}};
    }
    static Json tasks(Json list) { return Json{{"code", 0}, {"web_list", std::move(list)}}; }
    // The named label has to exist on the card; an empty rule line is a label with empty text, not
    // a missing one.
    static QString line(QWidget* card, const char* name) { return card->findChild<TextView*>(name)->text(); }

private slots:
    void initTestCase() { testenv::isolate(); }
    void cleanup() { uitest::dismissOverlay(); }

    void bothRoutesShowTheTasks_data()
    {
        QTest::addColumn<QString>("route");
        QTest::newRow("publish") << "/product/publish";
        QTest::newRow("spider") << "/product/spider";
    }
    void bothRoutesShowTheTasks()
    {
        QFETCH(QString, route);
        signin::SignedIn f;
        f.backend.script("product.cron.search",
                         tasks(Json::array({task(1, "publish", 0, "准备中"), task(2, "publish", 3, "第2个"),
                                            task(3, "import", 0, "导入中")})));
        // The spider route is opened as a ProductPublishPage as well, so both rows run the same
        // checks.
        auto* p = f.open<ProductPublishPage>(route);
        QVERIFY(p);
        QTRY_COMPARE(p->cards().size(), 3);
        QTRY_COMPARE(p->scaffold()->titleView()->text(), QString("发布任务"));
        QTRY_VERIFY(!p->scaffold()->backButton()->isVisible());
        QTRY_COMPARE(line(p->cards()[0], "taskRule"), QString("原价加：5  原价乘：1.2  定时执行：否"));
        // Any timed run shows as 是: repeat is 3 here and 0 on the first card, which reads 否.
        QTRY_COMPARE(line(p->cards()[1], "taskRule"), QString("原价加：5  原价乘：1.2  定时执行：是"));
        // An import task has no price rule, so its line is empty although the reply carries the
        // price fields.
        QTRY_COMPARE(line(p->cards()[2], "taskRule"), QString());
        QTRY_COMPARE(line(p->cards()[2], "taskMessage"), QString("导入中"));
        // Both routes must ask for type "publish", the spider one too.
        for (const auto& r : f.backend.requests)
            if (r.method() == "product.cron.search")
                QCOMPARE(r.field("type"), QByteArray("publish"));
        // Messages advance with the refresh; the cards stay the same widgets.
        QPointer<QWidget> first = p->cards()[0];
        f.backend.script("product.cron.search", tasks(Json::array({task(1, "publish", 0, "已发布3个"), task(2, "publish", 3, "第2个"),
                                                                    task(3, "import", 0, "导入中")})));
        QTRY_COMPARE(line(p->cards()[0], "taskMessage"), QString("已发布3个"));
        // The QPointer becomes null when its widget is deleted, so a card that was rebuilt with
        // the new message fails here.
        QTRY_COMPARE(p->cards()[0], first.data());
    }

    void slowBackendIsNotFlooded()
    {
        signin::SignedIn f;
        f.backend.script("product.cron.search", tasks(Json::array({task(1, "publish", 0, "a")})));
        auto* p = f.open<ProductPublishPage>("/product/publish");
        QTRY_COMPARE(p->cards().size(), 1);
        // Opening the page has already cost some requests; only those after this point count.
        const int before = f.backend.count("product.cron.search");
        // Each answer takes 2.5 s: over 4 s at most two more requests go out, not four.
        f.backend.script("product.cron.search", TestBackend::json(tasks(Json::array()), 2500));
        // A request sent at 0 s is answered at 2.5 s and the next leaves by about 3.5 s, which
        // makes two. A timer that did not wait would send one every second.
        QVERIFY(uitest::neverWithin(4000, [&] { return f.backend.count("product.cron.search") - before > 2; }));
        QVERIFY2(f.backend.count("product.cron.search") - before <= 2,
                 qPrintable(QString::number(f.backend.count("product.cron.search") - before)));
    }

    void failureShownOnce()
    {
        signin::SignedIn f;
        f.backend.script("product.cron.search", tasks(Json::array({task(1, "publish", 0, "a")})));
        auto* p = f.open<ProductPublishPage>("/product/publish");
        QTRY_COMPARE(p->cards().size(), 1);
        // Replaces the good answer while the page is open, so the failure meets a refresh and not
        // the first load.
        f.backend.script("product.cron.search", signin::failure(1, "任务读取失败"));
        QTRY_COMPARE(OverlayLayer::currentText(), QString("任务读取失败"));
        uitest::dismissOverlay();
        const int n = f.backend.count("product.cron.search");
        // The page waits for an answer before it asks again. Two more requests therefore mean that
        // at least one more failure has been handled since the message was dismissed, and it must
        // not have brought the message back.
        QTRY_VERIFY(f.backend.count("product.cron.search") >= n + 2);
        QVERIFY(OverlayLayer::currentForm().isEmpty());
        QCOMPARE(p->cards().size(), 1); // the rows stay
    }

    void closingATask()
    {
        signin::SignedIn f;
        // The id 41 differs from the card's position, so sending an index instead of the id would
        // be noticed.
        f.backend.script("product.cron.search", tasks(Json::array({task(41, "publish", 0, "a")})));
        // The answer comes 300 ms late, so the overlay and the sheet are awaited below and not
        // expected to be gone at once.
        f.backend.script("product.cron.close", TestBackend::json(Json{{"code", 0}}, 300));
        auto* p = f.open<ProductPublishPage>("/product/publish");
        QTRY_COMPARE(p->cards().size(), 1);
        QTest::mouseClick(withRole<QWidget>(p->cards()[0], "closeTask"), Qt::LeftButton);
        QTRY_VERIFY(f.window->topSheet());
        const auto buttons = f.window->topSheet()->findChildren<QPushButton*>();
        QVERIFY(!buttons.isEmpty());
        QPushButton* confirm = buttons.last(); // cancel, then confirm
        QTest::mouseClick(confirm, Qt::LeftButton);
        QTRY_COMPARE(f.backend.count("product.cron.close"), 1);
        for (const auto& r : f.backend.requests)
            if (r.method() == "product.cron.close")
                QCOMPARE(r.field("cron_id"), QByteArray("41"));
        QTRY_VERIFY(!isOverlayShowing());
        QTRY_VERIFY(!f.window->topSheet());
        // The scripted search still lists task 41, and closing does not remove the card by itself.
        QCOMPARE(p->cards().size(), 1); // until a refresh no longer lists it
        f.backend.script("product.cron.search", tasks(Json::array()));
        QTRY_VERIFY(p->findChild<EmptyPlaceholder*>("emptyTasks")->isVisible());
    }

    void leavingStopsTheRefresh()
    {
        signin::SignedIn f;
        f.backend.script("product.cron.search", tasks(Json::array()));
        auto* p = f.open<ProductPublishPage>("/product/publish");
        QVERIFY(p);
        // The timer must be seen running first; otherwise a count that stays the same later would
        // prove nothing.
        QTRY_VERIFY(p->refreshTimer()->isActive());
        f.window->nav->pushAndClear("/product/tag");
        // A refresh sent just before leaving may still be under way, so it has to finish before n
        // is taken.
        QVERIFY(uitest::settleRequests());
        const int n = f.backend.count("product.cron.search");
        // Only time shows a refresh that no longer runs: longer than its period.
        QVERIFY(uitest::neverWithin(2200, [&] { return f.backend.count("product.cron.search") > n; }));
        QCOMPARE(f.backend.count("product.cron.search"), n);
    }

    void badReplies_data() { badReplyRows("web_list"); }
    void badReplies()
    {
        QFETCH(int, kind);
        signin::SignedIn f;
        f.backend.script("product.cron.search", badReply(kind, "web_list"));
        auto* p = f.open<ProductPublishPage>("/product/publish");
        QVERIFY(p);
        QTRY_VERIFY(OverlayLayer::currentForm() != QLatin1String("loading"));
        // Kinds 2 and 3 are readable replies without tasks and count as an empty list; the others
        // must show a message.
        if (kind == 2 || kind == 3)
            QTRY_VERIFY(p->findChild<EmptyPlaceholder*>("emptyTasks")->isVisible());
        else
            QTRY_VERIFY(!OverlayLayer::currentText().isEmpty());
        QVERIFY(p->cards().isEmpty());
    }

    void slowFirstLoadWhileThePageCloses()
    {
        signin::SignedIn f;
        // The page is left during these 500 ms, so the reply that would normally lead to the
        // refresh arrives too late.
        f.backend.script("product.cron.search", TestBackend::json(tasks(Json::array()), 500));
        f.window->nav->pushAndClear("/product/publish");
        // Leaving before the request is out would test nothing.
        QVERIFY(QTest::qWaitFor([&] { return f.backend.count("product.cron.search") > 0; }, 10000));
        f.window->nav->pushAndClear("/product/tag");
        QVERIFY(uitest::settleRequests()); // the late first load has come: a timer it started runs from here
        QTRY_VERIFY(OverlayLayer::currentForm() != QLatin1String("loading"));
        const int n = f.backend.count("product.cron.search");
        // 1.5 s is longer than the one-second period, so a timer started by the late reply would
        // send at least one request in this time.
        QVERIFY(uitest::neverWithin(1500, [&] { return f.backend.count("product.cron.search") > n; }));
        QCOMPARE(f.backend.count("product.cron.search"), n); // no timer started for the page that went
    }
};

// The test class is defined in a .cpp file, so the code moc generates for its Q_OBJECT has to be
// included at the end.
TV_TEST_MAIN(ProductTasksTest)
#include "test_product_tasks.moc"
