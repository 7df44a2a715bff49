// The title bar's buttons and drag area against a fake window manager, the exit request against the test
// backend, and browser links against a fake URL launcher.
#include "core/Platform.h"
#include "shell/AppRoot.h"
#include "ui/BrowserLinks.h"
#include "ui/DialogFrame.h"
#include "ui/DialogLayer.h"
#include "ui/Guard.h"
#include "ui/IconCatalog.h"
#include "ui/Overlay.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "shell/WindowDragArea.h"
#include "shell/WindowTitleBar.h"
#include "support/PageFixture.h"
#include "support/TestBackend.h"
#include "support/TestEnv.h"
#include "support/UiTestUtil.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>
#include "support/TestMain.h"

namespace {

// Keeps a maximised flag and writes down the calls the tests care about; sizing, showing and the
// like do nothing and leave no trace. maximize() and unmaximize() change the flag without telling
// the listener, only externally() does, so an icon that changes after a tap can't owe it to a
// notification.
struct FakeWindowManager : platform::WindowManager {
    bool maximized = false;
    // Tests compare this list whole and in order, so recording another method here can break
    // comparisons that now pass.
    QStringList calls;
    // init() does not clear this or the listener below, so a handler set in one test is still
    // there in the next.
    std::function<void()> exitHandler;
    // There is one slot: a later registration replaces the earlier one, so several title bars
    // can't each have their own listener here.
    std::function<void(bool)> maximizedListener;
    void setSize(QSize) override {}
    void setMinimumSize(QSize) override {}
    void center() override {}
    void setTitle(const QString&) override {}
    void setTitleBarHidden(bool) override {}
    void setSkipTaskbar(bool) override {}
    void show() override {}
    void focus() override {}
    void minimize() override { calls << "minimize"; }
    void maximize() override
    {
        calls << "maximize";
        maximized = true;
    }
    void unmaximize() override
    {
        calls << "unmaximize";
        maximized = false;
    }
    bool isMaximized() const override { return maximized; }
    void startDragging() override { calls << "startDragging"; }
    void close() override { calls << "close"; }
    void setExitRequestHandler(std::function<void()> h) override { exitHandler = std::move(h); }
    void onMaximizedChanged(std::function<void(bool)> l) override { maximizedListener = std::move(l); }
    // The window system maximises by itself (double click, shortcut).
    void externally(bool m)
    {
        // The flag changes before the listener runs, so a listener that calls isMaximized() gets
        // the new state.
        maximized = m;
        if (maximizedListener)
            maximizedListener(m);
    }
};

// Records every address it is handed, even when it is told to report failure through answer.
struct FakeLauncher : platform::UrlLauncher {
    bool answer = true;
    QList<QUrl> launched;
    bool launch(const QUrl& url) override
    {
        launched << url;
        return answer;
    }
};

} // namespace

// Title bars, drag areas and links are exercised against two fakes that stay registered for the
// whole class, while init() empties their records and builds a bare host window for each test.
// Simple tests put their widgets into that host; those that need pages or dialogs build a window
// of their own. Clicks go in through QTest, and the results are read from the recorded calls, the
// icon codes, the overlay and the backend's request count.
class TitleBarTest : public QObject {
    Q_OBJECT

    FakeWindowManager wm;
    FakeLauncher launcher;
    std::unique_ptr<QWidget> host;
    // Belongs to host and dies with it; init() sets it anew for each test.
    QVBoxLayout* lay = nullptr;

private slots:
    void initTestCase()
    {
        testenv::isolate();
        platform::plugins().windowManager = &wm;
        platform::plugins().urlLauncher = &launcher;
    }
    // The plugin table keeps bare pointers to members of this object, so both are cleared before
    // it is destroyed.
    void cleanupTestCase()
    {
        platform::plugins().windowManager = nullptr;
        platform::plugins().urlLauncher = nullptr;
    }
    void init()
    {
        wm.calls.clear();
        wm.maximized = false;
        launcher.launched.clear();
        launcher.answer = true;
        host = std::make_unique<QWidget>();
        host->resize(700, 400);
        lay = new QVBoxLayout(host.get());
        // Owned by host as its child. It gives messages a place to appear, which the link tests
        // read back through OverlayLayer's static functions.
        new OverlayLayer(host.get());
    }
    void cleanup()
    {
        // The overlay is taken down while the host that carries its layer still exists.
        QVERIFY(uitest::dismissOverlay());
        host.reset();
    }

    void maximiseIconFollowsTheWindow();
    void newBarWhileMaximisedShowsRestore();
    void minimiseAndButtonsDoNotDrag();
    void draggingMovesThroughTheWindowSystem();
    void doubleClickOnACaptionMaximises_data();
    void doubleClickOnACaptionMaximises();
    void closeStopsTheBackendFirst();
    void buttonsWorkWhileADialogIsOpen();
    void refusedLinks_data();
    void refusedLinks();
    void openedLinks();
    void failedLaunchIsReported();
};

// Follows the icon through taps and through a change the window system makes on its own. The tap
// after that change must unmaximise, which shows that the bar acts on the real state and not on a
// count of its own taps.
void TitleBarTest::maximiseIconFollowsTheWindow()
{
    auto* bar = new WindowTitleBar;
    lay->addWidget(bar);
    // The stretch takes the spare height, so the bar keeps its own 25 px in a host of 400.
    lay->addStretch(1);
    host->show();
    QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    QCOMPARE(bar->height(), 25);
    QCOMPARE(bar->maximizeButton()->iconCode(), icon::maximize);
    QTest::mouseClick(bar->maximizeButton(), Qt::LeftButton);
    QCOMPARE(wm.calls, QStringList{"maximize"});
    QCOMPARE(bar->maximizeButton()->iconCode(), icon::restore);
    QTest::mouseClick(bar->maximizeButton(), Qt::LeftButton);
    QCOMPARE(wm.calls, (QStringList{"maximize", "unmaximize"}));
    QCOMPARE(bar->maximizeButton()->iconCode(), icon::maximize);
    // Maximised by the window system itself: the icon follows without a tap.
    wm.externally(true);
    QCOMPARE(bar->maximizeButton()->iconCode(), icon::restore);
    QTest::mouseClick(bar->maximizeButton(), Qt::LeftButton);
    QCOMPARE(wm.calls.last(), QString("unmaximize"));
    QCOMPARE(bar->maximizeButton()->iconCode(), icon::maximize);
}

// The second bar is built after the change and so never hears of it; it has to ask for the state.
// Its own tap must then reach the first bar too.
void TitleBarTest::newBarWhileMaximisedShowsRestore()
{
    auto* first = new WindowTitleBar;
    lay->addWidget(first);
    host->show();
    QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    QTest::mouseClick(first->maximizeButton(), Qt::LeftButton);
    auto* second = new WindowTitleBar; // a page pushed while maximised
    lay->addWidget(second);
    QCOMPARE(second->maximizeButton()->iconCode(), icon::restore);
    QTest::mouseClick(second->maximizeButton(), Qt::LeftButton);
    QCOMPARE(wm.calls.last(), QString("unmaximize"));
    // Every bar shows the same state.
    QCOMPARE(first->maximizeButton()->iconCode(), icon::maximize);
}

// The button sits inside a drag area, yet its click must count once and start no drag. Comparing
// the full call list rules out a stray "startDragging" from either click.
void TitleBarTest::minimiseAndButtonsDoNotDrag()
{
    auto* bar = new WindowTitleBar;
    lay->addWidget(bar);
    int taps = 0;
    auto* button = new QPushButton("刷新");
    QObject::connect(button, &QPushButton::clicked, [&] { ++taps; });
    auto* header = new WindowDragArea(button);
    lay->addWidget(header);
    host->show();
    QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    QTest::mouseClick(bar->minimizeButton(), Qt::LeftButton);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(taps, 1);
    QCOMPARE(wm.calls, QStringList{"minimize"});
}

void TitleBarTest::draggingMovesThroughTheWindowSystem()
{
    auto* bar = new WindowTitleBar;
    lay->addWidget(bar);
    auto* rail = new WindowDragArea(new QLabel("导航"));
    lay->addWidget(rail);
    host->show();
    QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    // The title strip and a stand-alone drag area go through the same steps; the casts give both
    // pointers one type for the list.
    for (QWidget* area : {static_cast<QWidget*>(bar->dragArea()), static_cast<QWidget*>(rail)}) {
        wm.calls.clear();
        // A press at the centre would land on a child if there is one there, such as the label, so
        // the events are sent to that child.
        QWidget* target = area->childAt(area->rect().center()) ? area->childAt(area->rect().center()) : area;
        const QPoint start = target->rect().center();
        QTest::mousePress(target, Qt::LeftButton, {}, start);
        // A small wobble is still a tap.
        QMouseEvent small(QEvent::MouseMove, QPointF(start + QPoint(1, 0)), target->mapToGlobal(QPointF(start + QPoint(1, 0))),
                          Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        // The event carries the left button as held, which is what makes the move a possible drag.
        // One pixel must stay below the threshold.
        QApplication::sendEvent(target, &small);
        QVERIFY(wm.calls.isEmpty());
        QMouseEvent far(QEvent::MouseMove, QPointF(start + QPoint(40, 12)), target->mapToGlobal(QPointF(start + QPoint(40, 12))),
                        Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        // A move of 40 by 12 pixels is well past the threshold, and the window system takes over
        // with exactly one call.
        QApplication::sendEvent(target, &far);
        QCOMPARE(wm.calls, QStringList{"startDragging"});
        // Ends the press, so the next area starts with no button down.
        QTest::mouseRelease(target, Qt::LeftButton, {}, start + QPoint(40, 12));
    }
}

// Captions maximise, other places in the frame do not: the strip and the page title count as
// captions, a header button and the side navigation don't.
void TitleBarTest::doubleClickOnACaptionMaximises_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<bool>("maximises");
    QTest::newRow("title strip") << "strip" << true;
    QTest::newRow("page title") << "title" << true;
    QTest::newRow("header button") << "button" << false;
    QTest::newRow("side navigation") << "rail" << false;
}

// Double-clicks the chosen place in a complete framed page. A caption must maximise and, on a
// second double click, restore; elsewhere the window and the icon stay as they were.
void TitleBarTest::doubleClickOnACaptionMaximises()
{
    QFETCH(QString, place);
    QFETCH(bool, maximises);
    // The order of these three matters: locals are destroyed in reverse, so the window goes before
    // the session and the backend its pages use.
    TestBackend backend;
    testenv::Session session(backend.baseUrl());
    signin::Window window;
    int taps = 0;
    auto* button = new QPushButton("刷新");
    QObject::connect(button, &QPushButton::clicked, [&] { ++taps; });
    auto* page = new signin::FramedPage({.title = QString("服务器"), .actions = QList<QWidget*>{button}});
    window.nav->pushPage(page);
    QTRY_VERIFY(page->isVisible() && page->scaffold->titleView()->isVisible());
    WindowTitleBar* bar = page->scaffold->titleBar();
    QVERIFY(bar);
    QWidget* target = nullptr;
    QPoint at;
    if (place == "strip") {
        target = bar->dragArea();
        at = QPoint(10, bar->height() / 2);
    } else if (place == "title") {
        target = page->scaffold->titleView();
        at = QPoint(4, target->height() / 2);
    } else if (place == "button") {
        target = button;
        at = button->rect().center();
    } else {
        target = page->nav();
        at = QPoint(target->width() - 20, target->height() - 5);
    }
    // The click goes to the innermost widget under the point, as a real one would, and the point
    // is moved into that widget's coordinates.
    if (QWidget* inner = target->childAt(at)) {
        at = inner->mapFrom(target, at);
        target = inner;
    }
    // Building and showing the page may have made calls of its own; only those of the double click
    // should count.
    wm.calls.clear();
    QTest::mouseDClick(target, Qt::LeftButton, {}, at);
    if (!maximises) {
        // Only "maximize" is ruled out here, so a place that reacts in some other way, for
        // instance with a drag, still passes.
        QVERIFY(!wm.calls.contains("maximize"));
        QCOMPARE(bar->maximizeButton()->iconCode(), icon::maximize);
        return;
    }
    QCOMPARE(wm.calls, QStringList{"maximize"});
    QCOMPARE(bar->maximizeButton()->iconCode(), icon::restore);
    QTest::mouseDClick(target, Qt::LeftButton, {}, at);
    QCOMPARE(wm.calls, (QStringList{"maximize", "unmaximize"}));
    QCOMPARE(bar->maximizeButton()->iconCode(), icon::maximize);
    QCOMPARE(taps, 0);
}

// Closing is a sequence: the message appears at once, the exit request goes to the backend, and
// only later is the window closed.
void TitleBarTest::closeStopsTheBackendFirst()
{
    TestBackend backend;
    testenv::Session session(backend.baseUrl());
    backend.script("api.exit", TestBackend::json(Json::parse(R"({"code":0,"msg":"ok"})"), 400));
    auto* bar = new WindowTitleBar;
    lay->addWidget(bar);
    host->show();
    QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    QTest::mouseClick(bar->closeButton(), Qt::LeftButton);
    QCOMPARE(OverlayLayer::currentForm(), QString("loading"));
    QCOMPARE(OverlayLayer::currentText(), QString("正在关闭软件"));
    QTRY_COMPARE(backend.count("api.exit"), 1);
    // The request has arrived but the window must still be open, otherwise the program could be
    // gone before the backend has answered.
    QVERIFY(!wm.calls.contains("close"));
    QTRY_VERIFY_WITH_TIMEOUT(wm.calls.contains("close"), 5000);
    // Counted again after the close, to show that the request was not repeated while waiting.
    QCOMPARE(backend.count("api.exit"), 1);
    // The title bar leaves the window system's exit request to the application's one handler.
    QVERIFY(!wm.exitHandler);
    // The loading message is still up, since the fake close() ends nothing, so the test removes it
    // itself.
    QCoro::waitFor(hideLoadingOverlay());
}

// A dialog must block the page behind it but leave the title bar's buttons working. The test
// builds the real root, opens a sheet, then clicks in turn the bar, the page behind and the close
// button.
void TitleBarTest::buttonsWorkWhileADialogIsOpen()
{
    TestBackend backend;
    testenv::Session session(backend.baseUrl());
    backend.script("api.exit", TestBackend::json(Json::parse(R"({"code":0,"msg":"ok"})"), 300));
    // The application's window at its smallest, a framed page with a button and a search box behind the dialog.
    int taps = 0;
    // These are filled when the root asks for its page; as guarded pointers they are null until
    // then and again if the widget is deleted.
    QPointer<QLineEdit> search;
    QPointer<QPushButton> behind;
    QWidget view;
    view.resize(1024, 550);
    // The builder ignores the route and its arguments and gives the same kind of page for each.
    runAppRoot(&view, [&](const QString&, const std::optional<Json>&) -> Page* {
        auto* body = new QWidget;
        auto* col = new QVBoxLayout(body);
        behind = new QPushButton("刷新");
        QObject::connect(behind, &QPushButton::clicked, [&] { ++taps; });
        search = new QLineEdit;
        col->addWidget(behind);
        col->addWidget(search);
        col->addStretch(1);
        return new signin::FramedPage({}, body);
    });
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_VERIFY(search && search->isVisible());
    // Focus starts in the search box, so its move to the dialog's field below is a real change.
    search->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), search.data());
    auto* bar = view.findChild<WindowTitleBar*>();
    QVERIFY(bar && bar->isVisible());

    // A spot of the strip away from its buttons: shaded with the rest of the window while the dialog is up.
    const QPoint stripSpot = bar->mapTo(&view, QPoint(bar->width() / 3, bar->height() / 2));
    // Taken before the dialog opens, as the value the shaded strip is measured against.
    const int bright = view.grab().toImage().pixelColor(stripSpot).lightness();

    auto* sheet = new SimpleDialog("对话框");
    auto* field = new QLineEdit;
    sheet->contentLayout()->addWidget(field);
    bool closed = false;
    // The sheet, its owner and the flag are passed as parameters, not captured: parameters are
    // copied into the coroutine and survive its suspension, while captures would die with the
    // temporary lambda.
    launch([](DialogSheet* s, QWidget* owner, bool* done) -> QCoro::Task<> {
        co_await dialogs::showSheet(s, owner);
        *done = true;
    }(sheet, search.data(), &closed));
    QTRY_COMPARE(QApplication::focusWidget(), field);
    // Lightness runs from 0 to 255; the strip must lose more than 60 steps, so a spot at 200 has
    // to fall below 140.
    QTRY_VERIFY(view.grab().toImage().pixelColor(stripSpot).lightness() < bright - 60);

    // Real clicks on the window at the buttons' places, as the mouse gives them.
    auto at = [&](QWidget* w) { return w->mapTo(&view, w->rect().center()); };
    // The click is given to the window, not the button, so Qt's own search for the widget under
    // the point decides who gets it. A click sent straight to the button would pass even if the
    // dialog covered it.
    QTest::mouseClick(view.windowHandle(), Qt::LeftButton, {}, at(bar->minimizeButton()));
    QTRY_COMPARE(wm.calls, QStringList{"minimize"});
    QTest::mouseClick(view.windowHandle(), Qt::LeftButton, {}, at(bar->maximizeButton()));
    QTRY_COMPARE(wm.calls, (QStringList{"minimize", "maximize"}));
    QCOMPARE(bar->maximizeButton()->iconCode(), icon::restore);
    // Using the bar must not have dismissed the dialog.
    QVERIFY(!closed);

    // The page behind still takes no clicks and no keys.
    QTest::mouseClick(view.windowHandle(), Qt::LeftButton, {}, at(behind));
    // Clicking the search box would normally give it the focus; the next line checks that it stays
    // inside the sheet.
    QTest::mouseClick(view.windowHandle(), Qt::LeftButton, {}, at(search));
    QTRY_VERIFY(sheet->isAncestorOf(QApplication::focusWidget()));
    // The keys go to whichever widget has the focus, so a focus that had slipped behind the dialog
    // would show up as text in the search box.
    QTest::keyClicks(QApplication::focusWidget(), "abc");
    QCOMPARE(taps, 0);
    QCOMPARE(search->text(), QString());
    QCOMPARE(field->text(), QString("abc"));

    // Close takes the exit path: the backend is told to stop, then the window closes.
    QTest::mouseClick(view.windowHandle(), Qt::LeftButton, {}, at(bar->closeButton()));
    QTRY_COMPARE(OverlayLayer::currentText(), QString("正在关闭软件"));
    QTRY_COMPARE(backend.count("api.exit"), 1);
    QTRY_VERIFY_WITH_TIMEOUT(wm.calls.contains("close"), 5000);
    // The fake close() leaves everything standing, so the sheet is finished here and the coroutine
    // runs to its end while closed still exists.
    sheet->finish();
    QTRY_VERIFY(closed);
}

void TitleBarTest::refusedLinks_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("javascript") << "javascript:alert(1)";
    QTest::newRow("file") << "file:///etc/passwd";
    QTest::newRow("custom scheme") << "ms-settings:display";
    QTest::newRow("ftp") << "ftp://example.com/a";
    QTest::newRow("no host") << "http://";
    QTest::newRow("not an address") << "example.com";
    QTest::newRow("empty") << "";
}

// Both ways to open a link must refuse the address before the launcher sees it. openInBrowser()
// also reports an error that names the address and must not claim that the browser was opened.
void TitleBarTest::refusedLinks()
{
    QFETCH(QString, address);
    QVERIFY(!openInBrowser(address));
    QVERIFY(launcher.launched.isEmpty());
    QCOMPARE(OverlayLayer::currentForm(), QString("error"));
    QVERIFY(OverlayLayer::currentText().contains(address));
    QVERIFY(!OverlayLayer::currentText().contains("已在浏览器打开"));
    QVERIFY(uitest::dismissOverlay());
    QVERIFY(!launchUrlInBrowser(address));
    QVERIFY(launcher.launched.isEmpty());
}

// Covers the standard message, a message given by the caller, and launchUrlInBrowser(), which
// opens the address but shows nothing.
void TitleBarTest::openedLinks()
{
    QVERIFY(openInBrowser("https://dash.cloudflare.com/profile/api-tokens"));
    QCOMPARE(launcher.launched.value(0).toString(), QString("https://dash.cloudflare.com/profile/api-tokens"));
    QCOMPARE(OverlayLayer::currentForm(), QString("info"));
    QCOMPARE(OverlayLayer::currentText(), QString("已在浏览器打开"));
    QVERIFY(uitest::dismissOverlay());
    QVERIFY(openInBrowser("http://example.com/redirect.php?q=SEO%E5%BF%85%E5%BA%94", "请在浏览器查看教程"));
    QCOMPARE(OverlayLayer::currentText(), QString("请在浏览器查看教程"));
    // Without this the old message would still be up when the test checks that
    // launchUrlInBrowser() stays silent.
    QVERIFY(uitest::dismissOverlay());
    QVERIFY(launchUrlInBrowser("https://example.com"));
    QVERIFY(!isOverlayShowing());
    QCOMPARE(launcher.launched.size(), 3);
}

void TitleBarTest::failedLaunchIsReported()
{
    launcher.answer = false;
    QVERIFY(!openInBrowser("https://example.com/x"));
    // The address did reach the launcher, so the error comes from its answer and not from a
    // refusal beforehand.
    QCOMPARE(launcher.launched.size(), 1);
    QCOMPARE(OverlayLayer::currentForm(), QString("error"));
    QVERIFY(OverlayLayer::currentText().contains("https://example.com/x"));
    QVERIFY(uitest::dismissOverlay());
    // With no launcher registered at all, the call must return false and not use the null pointer.
    platform::plugins().urlLauncher = nullptr;
    QVERIFY(!openInBrowser("https://example.com/x"));
    // Registered only once for the class, so it has to be put back for whatever runs later.
    platform::plugins().urlLauncher = &launcher;
}

TV_TEST_MAIN(TitleBarTest)
#include "test_title_bar.moc"
