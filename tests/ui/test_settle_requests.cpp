// The wait that "nothing was sent" checks stand on: uitest::settleRequests returns only once what an action sent
// has reached the backend and its reply the caller, also when the request goes a turn after the action or when a
// reply sets off the next one; it gives up on a request never answered. neverWithin fails as soon as what it
// watches for happens.
#include "core/AppGlobals.h"
#include "core/Transport.h"
#include "support/TestBackend.h"
#include "support/TestEnv.h"
#include "support/UiTestUtil.h"
#include "ui/Guard.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>
#include <memory>
#include "support/TestMain.h"

namespace {

// Sends "probe.one"; with `chained`, its reply sends "probe.two". `replies` counts the replies handled.
QCoro::Task<> probe(std::shared_ptr<int> replies, bool chained)
{
    QCoro::Task<transport::Reply> first = transport::send(Json{{"method", "probe.one"}});
    co_await first;
    ++*replies;
    if (!chained)
        co_return;
    QCoro::Task<transport::Reply> second = transport::send(Json{{"method", "probe.two"}});
    co_await second;
    ++*replies;
}

} // namespace

class SettleRequestsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { testenv::isolate(); }

    void waitsForWhatWasSent_data()
    {
        QTest::addColumn<int>("replyDelayMs");
        QTest::addColumn<bool>("aTurnLater"); // sent from a zero timer, as a dialog's result reaches its caller
        QTest::addColumn<bool>("chained");
        QTest::addColumn<bool>("initFirst"); // no config yet: "api.init" goes first, the request once it is back
        QTest::addColumn<int>("requests");
        QTest::newRow("sent at once, slow reply") << 400 << false << false << false << 1;
        QTest::newRow("sent a turn later") << 0 << true << false << false << 1;
        QTest::newRow("sent a turn later, slow reply") << 300 << true << false << false << 1;
        QTest::newRow("a reply sends the next") << 200 << false << true << false << 2;
        QTest::newRow("initialised first") << 200 << false << false << true << 2;
    }
    void waitsForWhatWasSent()
    {
        QFETCH(int, replyDelayMs);
        QFETCH(bool, aTurnLater);
        QFETCH(bool, chained);
        QFETCH(bool, initFirst);
        QFETCH(int, requests);
        TestBackend backend;
        testenv::Session session(backend.baseUrl());
        if (!initFirst)
            AppGlobals::appConfig = Json{{"site_url", "http://maker.example"}};
        backend.script("probe.one", TestBackend::json(Json{{"code", 0}}, replyDelayMs));
        backend.script("probe.two", TestBackend::json(Json{{"code", 0}}, replyDelayMs));
        auto replies = std::make_shared<int>(0);
        if (aTurnLater)
            QTimer::singleShot(0, &backend, [replies, chained] { launch(probe(replies, chained)); });
        else
            launch(probe(replies, chained));
        QVERIFY(uitest::settleRequests());
        QCOMPARE(backend.requests.size(), requests);
        QCOMPARE(*replies, chained ? 2 : 1);
        QCOMPARE(transport::longestWaitMs(), qint64(-1));
    }

    void givesUpOnARequestNeverAnswered()
    {
        TestBackend backend;
        testenv::Session session(backend.baseUrl());
        AppGlobals::appConfig = Json{{"site_url", "http://maker.example"}};
        TestBackend::Answer never;
        never.never = true;
        backend.script("probe.one", never);
        auto replies = std::make_shared<int>(0);
        launch(probe(replies, false));
        QVERIFY(!uitest::settleRequests(300));
        QCOMPARE(backend.requests.size(), 1);
        QCOMPARE(*replies, 0);
    }

    void neverWithinStopsAtTheFirstSign()
    {
        QElapsedTimer clock;
        clock.start();
        bool fired = false;
        QTimer::singleShot(50, this, [&fired] { fired = true; });
        QVERIFY(!uitest::neverWithin(5000, [&fired] { return fired; }));
        QVERIFY(clock.elapsed() < 4000);
        QVERIFY(uitest::neverWithin(100, [] { return false; }));
    }
};

TV_TEST_MAIN(SettleRequestsTest)
#include "test_settle_requests.moc"
