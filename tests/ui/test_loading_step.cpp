// The loading step around a request: what the form shows while it is out and after its reply, and that a
// requester gone meanwhile gets nothing.
#include "ui/LoadingReply.h"
#include "ui/Overlay.h"

#include <QTest>
#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>
#include "support/TestMain.h"

namespace {

// A request whose reply comes after a turn of the event loop, as a real one does.
QCoro::Task<Json> replyLater(Json reply)
{
    // The wait makes the task suspend, so the caller gets control back while the request is still
    // out. A task that returned at once could have its reply in hand before a test looked at the
    // loading form.
    co_await QCoro::sleepFor(std::chrono::milliseconds(30));
    co_return reply;
}

// Written by runStep() and read by the test, so it has to live until done is set. done is kept
// apart from reply because a step that hands nothing on also ends, with reply still empty.
struct LoadingStepOutcome {
    bool done = false;
    std::optional<Json> reply;
};

QCoro::Task<> runStep(QObject* owner, Json reply, LoadingStep step, LoadingStepOutcome* out)
{
    // A QCoro task starts running when it is called, so the request is already out when the step
    // receives it.
    QCoro::Task<Json> call = replyLater(std::move(reply));
    QCoro::Task<std::optional<Json>> behind = requestBehindLoading(owner, std::move(call), std::move(step));
    // The reply is stored before done is set: a test that waits for done may then read reply
    // straight away.
    out->reply = co_await behind;
    out->done = true;
}

Json parsed(const char* text) { return Json::parse(text); }

} // namespace

class LoadingStepTest : public QObject {
    Q_OBJECT
    std::unique_ptr<QWidget> window;

private slots:
    void initTestCase()
    {
        configureLoadingOverlay();
        window = std::make_unique<QWidget>();
        window->resize(400, 400);
        // No pointer is kept. The tests reach this layer through the static OverlayLayer
        // functions.
        new OverlayLayer(window.get());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void init()
    {
        // Qt Test runs init() before each data row, and a row may leave a form up. The loading
        // form ignores taps and is closed by call, a message closes on a tap, and a form already
        // fading only needs waiting for.
        if (isOverlayShowing() && OverlayLayer::currentForm() == "loading")
            closeLoadingOverlay();
        else if (isOverlayShowing() && !OverlayLayer::isFading())
            QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, QPoint(200, 200));
        QTRY_VERIFY(!isOverlayShowing());
    }

    void outcomes_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("failText");
        QTest::addColumn<bool>("failAsInfo");
        QTest::addColumn<bool>("keepOpen");
        QTest::addColumn<bool>("handedOn");
        QTest::addColumn<QString>("formAfter"); // "" once the loading form has closed
        QTest::addColumn<QString>("textAfter");
        QTest::newRow("success closes") << R"({"code":0,"data":{"id":3}})" << "失败" << false << false << true << "" << "";
        // The empty textAfter means that the text is not compared here, only the form.
        QTest::newRow("success kept open") << R"({"code":0})" << "" << false << true << true << "loading" << "";
        QTest::newRow("failure shows its msg") << R"({"code":1,"msg":"站点不存在"})" << "失败" << false << false << false
                                               << "error" << "站点不存在";
        QTest::newRow("failure without msg") << R"({"code":1})" << "分组修改失败" << false << false << false << "error"
                                             << "分组修改失败";
        QTest::newRow("failure as information") << R"({"code":17,"msg":"请先登录"})" << "" << true << false << false
                                                << "info" << "请先登录";
        // keepOpen counts for a success only: with code 1 the error form replaces the loading form
        // and the caller gets no reply.
        QTest::newRow("failure beats keep open") << R"({"code":1,"msg":"x"})" << "" << false << true << false << "error"
                                                 << "x";
        // A list has neither code nor msg, so it counts as a failure and shows the step's own
        // text.
        QTest::newRow("not a map") << R"([1,2])" << "读取失败" << false << false << false << "error" << "读取失败";
    }
    void outcomes()
    {
        QFETCH(QString, reply);
        QFETCH(QString, failText);
        QFETCH(bool, failAsInfo);
        QFETCH(bool, keepOpen);
        QFETCH(bool, handedOn);
        QFETCH(QString, formAfter);
        QFETCH(QString, textAfter);
        QObject owner;
        LoadingStepOutcome out;
        LoadingStep step;
        step.failText = failText;
        step.failAsInfo = failAsInfo;
        step.keepOpen = keepOpen;
        step.loadingText = QStringLiteral("读取中");
        // The returned task is dropped, but the coroutine runs on. It writes to out, so this row
        // must not return before out.done.
        runStep(&owner, parsed(reply.toUtf8().constData()), step, &out);
        // No event loop has turned since the call, so this holds only if the form goes up before
        // the step first suspends.
        QCOMPARE(OverlayLayer::currentForm(), QString("loading"));
        QCOMPARE(OverlayLayer::currentText(), QString("读取中"));
        QTRY_VERIFY(out.done);
        QCOMPARE(out.reply.has_value(), handedOn);
        // A closing form fades first and has to be waited for, while a message that replaced it
        // must be up by the time the step ends.
        if (formAfter.isEmpty()) {
            QTRY_VERIFY(!isOverlayShowing());
        } else {
            QCOMPARE(OverlayLayer::currentForm(), formAfter);
            if (!textAfter.isEmpty())
                QCOMPARE(OverlayLayer::currentText(), textAfter);
        }
    }

    // The page closed while its request was out: nothing comes back, the form closes, no failure shows over
    // whatever page is shown now.
    void requesterGoneMeanwhile_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::newRow("success") << R"({"code":0})";
        QTest::newRow("failure") << R"({"code":1,"msg":"站点不存在"})";
    }
    void requesterGoneMeanwhile()
    {
        QFETCH(QString, reply);
        auto* owner = new QObject;
        LoadingStepOutcome out;
        runStep(owner, parsed(reply.toUtf8().constData()), {}, &out);
        QVERIFY(isOverlayShowing());
        // The reply is still asleep in replyLater() here, so the owner goes while the step is
        // suspended.
        delete owner;
        // The step must still end for its caller. If it were dropped along with the owner, done
        // would stay false.
        QTRY_VERIFY(out.done);
        QVERIFY(!out.reply);
        QTRY_VERIFY(!isOverlayShowing());
    }
};

TV_TEST_MAIN(LoadingStepTest)
#include "test_loading_step.moc"
