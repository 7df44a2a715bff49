// The overlay's forms and closing rules, driven through a window as a user would.
#include "core/Transport.h"
#include "ui/Guard.h"
#include "ui/IconCatalog.h"
#include "ui/Overlay.h"
#include "support/TestBackend.h"
#include "support/TestEnv.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>
#include "support/TestMain.h"

namespace {

void tapAt(QWidget* window, QPoint pos)
{
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, pos);
}

QCoro::Task<> callAndKeep(Json request, std::optional<Json>* reply)
{
    std::string text = co_await callBackend(std::move(request));
    *reply = json::parse(text);
}

QCoro::Task<bool> hideAndReport(bool* finished)
{
    co_await hideLoadingOverlay();
    *finished = true;
    co_return true;
}

} // namespace

namespace {
// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    PaintCounter(QWidget* w, int* count) : count_(count) { w->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++*count_;
        return false;
    }

private:
    int* count_;
};
} // namespace

class OverlayTest : public QObject {
    Q_OBJECT
    std::unique_ptr<QWidget> window;
    QPushButton* behind = nullptr;
    QLineEdit* edit = nullptr;
    int clicks = 0;

    void tapOverlay() { tapAt(window.get(), QPoint(200, 200)); }
    void settle()
    {
        if (isOverlayShowing() && OverlayLayer::currentForm() == "loading")
            closeLoadingOverlay();
        else if (isOverlayShowing() && !OverlayLayer::isFading())
            tapOverlay();
        QTRY_VERIFY(!isOverlayShowing());
    }

private slots:
    void initTestCase()
    {
        configureLoadingOverlay();
        window = std::make_unique<QWidget>();
        window->resize(400, 400);
        behind = new QPushButton("behind", window.get());
        behind->setGeometry(150, 150, 100, 100);
        connect(behind, &QPushButton::clicked, this, [this] { ++clicks; });
        edit = new QLineEdit(window.get());
        edit->setGeometry(10, 300, 200, 30);
        new OverlayLayer(window.get());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void init()
    {
        settle();
        clicks = 0;
    }

    void secondErrorReplacesFirst()
    {
        showErrorToast("first");
        showErrorToast("second");
        QCOMPARE(OverlayLayer::currentForm(), QString("error"));
        QCOMPARE(OverlayLayer::currentText(), QString("second"));
        QCOMPARE(OverlayLayer::currentIcon(), icon::errorOutline);
        QTest::qWait(300);
        QCOMPARE(OverlayLayer::currentText(), QString("second"));
    }

    void formsAndIcons_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("form");
        QTest::addColumn<uint>("iconCode");
        QTest::newRow("error") << 0 << "error" << uint(0xE238);
        QTest::newRow("info") << 1 << "info" << uint(0xE33D);
        QTest::newRow("success") << 2 << "success" << uint(0xE1F6);
        QTest::newRow("loading") << 3 << "loading" << uint(0);
    }
    void formsAndIcons()
    {
        QFETCH(int, which);
        QFETCH(QString, form);
        QFETCH(uint, iconCode);
        switch (which) {
        case 0: showErrorToast("t"); break;
        case 1: showInfoToast("t"); break;
        case 2: showSuccessToast("t"); break;
        default: showLoadingOverlay("t"); break;
        }
        QVERIFY(isOverlayShowing());
        QCOMPARE(OverlayLayer::currentForm(), form);
        QCOMPARE(uint(OverlayLayer::currentIcon()), iconCode);
        QVERIFY(OverlayLayer::current()->isVisible());
    }

    // Loading ignores taps; the three messages close on one.
    void tapClosesMessagesOnly_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<bool>("closes");
        QTest::newRow("loading") << 3 << false;
        QTest::newRow("loading with icon") << 4 << false;
        QTest::newRow("error") << 0 << true;
        QTest::newRow("info") << 1 << true;
        QTest::newRow("success") << 2 << true;
    }
    void tapClosesMessagesOnly()
    {
        QFETCH(int, which);
        QFETCH(bool, closes);
        switch (which) {
        case 0: showErrorToast("t"); break;
        case 1: showInfoToast("t"); break;
        case 2: showSuccessToast("t"); break;
        case 3: showLoadingOverlay(); break;
        default: showLoadingOverlayWithIcon(0xF889, "fatal"); break;
        }
        tapOverlay();
        if (closes) {
            QVERIFY(isOverlayShowing()); // still up while it fades
            QTRY_VERIFY(!isOverlayShowing());
        } else {
            QTest::qWait(400);
            QVERIFY(isOverlayShowing());
        }
        QCOMPARE(clicks, 0);
    }

    void successClosesAfterTwoSeconds()
    {
        showSuccessToast("saved");
        QTest::qWait(1700);
        QVERIFY(isOverlayShowing());
        QTRY_VERIFY_WITH_TIMEOUT(!isOverlayShowing(), 1500);
    }

    void successTakesTheTimeItsCallerNames()
    {
        showSuccessToast("已保存至 /tmp/a.xlsx", 4000);
        // Past the usual two seconds it is still there to be read.
        QTest::qWait(2600);
        QCOMPARE(OverlayLayer::currentForm(), QString("success"));
        QTRY_VERIFY_WITH_TIMEOUT(!isOverlayShowing(), 5000);
    }

    void infoAfterSuccessStays()
    {
        showSuccessToast("saved");
        QTest::qWait(500);
        showInfoToast("hint");
        QTest::qWait(2500);
        QCOMPARE(OverlayLayer::currentForm(), QString("info"));
        QCOMPARE(OverlayLayer::currentText(), QString("hint"));
    }

    void nothingBehindReacts()
    {
        edit->setFocus();
        showLoadingOverlay("busy");
        tapAt(window.get(), QPoint(200, 200)); // on the button
        QTest::keyClicks(QApplication::focusWidget(), "abc");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(clicks, 0);
        QCOMPARE(edit->text(), QString());
        closeLoadingOverlay();
        QTRY_VERIFY(!isOverlayShowing());
        QTRY_COMPARE(QApplication::focusWidget(), edit); // focus comes back
        tapAt(window.get(), QPoint(200, 200));
        QCOMPARE(clicks, 1);
    }

    // A fading overlay is on its way out: a click or typing right after a load reaches the page; an overlay shown
    // again during the fade blocks again and hands the focus back when it goes.
    void fadingOverlayLetsInputThrough()
    {
        edit->clear();
        edit->setFocus();
        showLoadingOverlay("busy");
        QTRY_VERIFY(OverlayLayer::current()->hasFocus());
        closeLoadingOverlay();
        QVERIFY(OverlayLayer::isFading());
        QCOMPARE(QApplication::focusWidget(), edit); // given back at the fade's start
        QTest::keyClicks(edit, "ab");
        tapAt(window.get(), QPoint(200, 200));
        QVERIFY(OverlayLayer::isFading()); // all of it during the fade
        QCOMPARE(clicks, 1);
        QCOMPARE(edit->text(), QString("ab"));

        edit->setFocus();
        showLoadingOverlay("again");
        QVERIFY(!OverlayLayer::isFading());
        tapAt(window.get(), QPoint(200, 200));
        QTest::keyClicks(QApplication::focusWidget(), "cd");
        QCOMPARE(clicks, 1);
        QCOMPARE(edit->text(), QString("ab"));
        closeLoadingOverlay();
        QTRY_VERIFY(!isOverlayShowing());
        QCOMPARE(QApplication::focusWidget(), edit);
        tapAt(window.get(), QPoint(200, 200));
        QCOMPARE(clicks, 2);
    }

    // With no field focused before it, the overlay keeps the focus through its fade and hands it on when it goes:
    // a page built meanwhile (the login page after the sign-in check) gets it in its first field.
    void fadeWithNothingFocusedBeforeHandsTheFocusOn()
    {
        window->setFocus();
        QApplication::focusWidget()->clearFocus();
        showLoadingOverlay();
        QTRY_VERIFY(OverlayLayer::current()->hasFocus());
        closeLoadingOverlay();
        auto* field = new QLineEdit(window.get()); // made after the layer, as a page built during the fade
        field->setGeometry(220, 300, 150, 30);
        field->show();
        QTRY_VERIFY(!isOverlayShowing());
        QTRY_COMPARE(QApplication::focusWidget(), field);
        QTest::keyClicks(QApplication::focusWidget(), "admin");
        QCOMPARE(field->text(), QString("admin"));
        delete field;
    }

    void reachableTopStrip()
    {
        auto* top = new QPushButton("close", window.get());
        top->setGeometry(350, 0, 50, 25);
        int topClicks = 0;
        connect(top, &QPushButton::clicked, this, [&] { ++topClicks; });
        top->show();
        OverlayLayer::current()->setReachableTopStrip(25);
        showLoadingOverlay();
        tapAt(window.get(), QPoint(370, 10));
        QCOMPARE(topClicks, 1);
        OverlayLayer::current()->setReachableTopStrip(0);
        delete top;
    }

    void hideWhenNothingShows()
    {
        bool finished = false;
        auto t = hideAndReport(&finished);
        QVERIFY(finished); // returned at once, without the event loop
        QVERIFY(!isOverlayShowing());
    }

    void hideKeepsAMessageThatReplacedLoading()
    {
        showLoadingOverlay();
        showErrorToast("load failed");
        bool finished = false;
        QCoro::waitFor(hideAndReport(&finished));
        QVERIFY(finished);
        closeLoadingOverlay(); // the end-of-load redraw
        QTest::qWait(400);
        QCOMPARE(OverlayLayer::currentForm(), QString("error"));
        tapOverlay();
        QTRY_VERIFY(!isOverlayShowing());
    }

    void hideWaitsForTheFade()
    {
        showLoadingOverlay();
        bool finished = false;
        auto t = hideAndReport(&finished);
        QVERIFY(!finished);
        QVERIFY(isOverlayShowing());
        QVERIFY(OverlayLayer::isFading());
        QTRY_VERIFY(finished);
        QVERIFY(!isOverlayShowing());
        QVERIFY(!OverlayLayer::current()->isVisible());
    }

    // A message shown while the loading form fades out is not cleared by the end of that fade.
    void messageDuringFadeSurvives()
    {
        showLoadingOverlay();
        bool finished = false;
        auto t = hideAndReport(&finished);
        QTest::qWait(50);
        QVERIFY(OverlayLayer::isFading());
        showErrorToast("late failure");
        QVERIFY(!OverlayLayer::isFading());
        QTRY_VERIFY(finished); // the waiter is not left hanging
        QTest::qWait(500);
        QCOMPARE(OverlayLayer::currentForm(), QString("error"));
        QCOMPARE(OverlayLayer::currentText(), QString("late failure"));
        QVERIFY(OverlayLayer::current()->isVisible());
    }

    void successDuringItsOwnFadeRestartsTimer()
    {
        showSuccessToast("one");
        tapOverlay();
        QVERIFY(OverlayLayer::isFading());
        showSuccessToast("two");
        QTest::qWait(600);
        QCOMPARE(OverlayLayer::currentText(), QString("two"));
        QTRY_VERIFY_WITH_TIMEOUT(!isOverlayShowing(), 3000);
    }

    void drawsEveryForm()
    {
        // A smoke check that painting each form works at small and large sizes.
        for (QSize s : {QSize(60, 60), QSize(400, 400)}) {
            window->resize(s);
            showLoadingOverlay("一段很长的状态文字，用来检查换行是否正常工作");
            QVERIFY(!window->grab().isNull());
            showErrorToast("错误");
            QVERIFY(!window->grab().isNull());
        }
        window->resize(400, 400);
    }

    // A slow backend keeps the spinner up (no time-out), but past the notice time the form says why nothing moves;
    // the reply still reaches its caller and the form's own text comes back.
    void saysWhenTheBackendDoesNotAnswer()
    {
        testenv::isolate();
        TestBackend backend;
        testenv::Session session(backend.baseUrl());
        AppGlobals::appConfig = Json{{"site_url", "x"}};
        backend.script("web.search", TestBackend::json(Json{{"code", 0}, {"msg", "late"}}, 3000));
        const int noticeMs = transport::noAnswerNoticeMs;
        transport::noAnswerNoticeMs = 100;
        showLoadingOverlay("正在加载");
        std::optional<Json> reply;
        launch(callAndKeep(Json{{"method", "web.search"}}, &reply));
        QTRY_COMPARE(OverlayLayer::currentText(), QString("后台服务没有响应，请稍候或重启软件"));
        QCOMPARE(OverlayLayer::currentForm(), QString("loading"));
        QTRY_VERIFY_WITH_TIMEOUT(reply.has_value(), 10000);
        transport::noAnswerNoticeMs = noticeMs;
        QCOMPARE(textOf(*reply, "msg"), std::string("late"));
        QTRY_COMPARE(OverlayLayer::currentText(), QString("正在加载"));
        closeLoadingOverlay();
        QTRY_VERIFY(!isOverlayShowing());
    }

    // While the indicator turns, only its square is repainted: a page under the mask is not drawn again every
    // turn (a long wait for a big reply kept the window busy repainting itself).
    void turningRepaintsOnlyTheIndicator()
    {
        settle();
        showLoadingOverlay();
        int layerPaints = 0, editPaints = 0;
        PaintCounter layerCount(OverlayLayer::current(), &layerPaints);
        QTRY_VERIFY(layerPaints > 0); // the whole form, once
        PaintCounter editCount(edit, &editPaints);
        const int before = layerPaints;
        QTRY_VERIFY(layerPaints >= before + 5);
        QCOMPARE(editPaints, 0);
        closeLoadingOverlay();
        settle();
    }

    // Last: it installs a layer of its own, which becomes the current one.
    void layerMadeBeforeItsWindowShowsNothingAndCatchesNothing()
    {
        settle();
        QWidget host;
        host.resize(300, 300);
        auto* button = new QPushButton("under", &host);
        button->setGeometry(100, 100, 100, 100);
        int taps = 0;
        connect(button, &QPushButton::clicked, this, [&] { ++taps; });
        auto* layer = new OverlayLayer(&host);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QVERIFY(!layer->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(taps, 1);
        // It still shows when asked, and catches the click then.
        showLoadingOverlay();
        QVERIFY(layer->isVisible());
        QTest::mouseClick(&host, Qt::LeftButton, {}, QPoint(150, 150));
        QCOMPARE(taps, 1);
        closeLoadingOverlay();
        QTRY_VERIFY(!isOverlayShowing());
    }
};

TV_TEST_MAIN(OverlayTest)
#include "test_overlay.moc"
