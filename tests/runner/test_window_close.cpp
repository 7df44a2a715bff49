// Closing the main window through the application's exit handler, with the real Qt layer of the runner: however
// the close request arrives and however soon the handler answers it, the window goes and the message loop ends.
#include "runner/HostWindow.h"
#include "runner/QtOs.h"
#include "runner/QtPlugins.h"

#include <QApplication>
#include <QCloseEvent>
#include <QTest>
#include <QTimer>
#include <QWindow>

using namespace runner;

namespace {

// The main window's share of it: a close request goes to the window manager plugin first, as the engine does.
struct Window : HostWindow {
    using HostWindow::HostWindow;
    QtWindowManager* wm = nullptr;
    int closeRequests = 0;
    std::intptr_t handleMessage(WindowHandle window, Message message, const MessageArgs& args) override
    {
        if (message == Message::Close) {
            ++closeRequests;
            if (wm && wm->interceptClose())
                return 0;
        }
        return HostWindow::handleMessage(window, message, args);
    }
};

enum class Request { FromWindowSystem, FromWidget };
enum class Answer { AtOnce, FromEventLoop, Never };

} // namespace

class WindowCloseTest : public QObject {
    Q_OBJECT

private slots:
    void closeEndsTheLoop_data()
    {
        QTest::addColumn<Request>("request");
        QTest::addColumn<Answer>("answer");
        // The handler closes at once when its exit request fails before it is sent, or when its reply is already
        // in; a close inside the close request must still end the program.
        QTest::newRow("window system, closed at once") << Request::FromWindowSystem << Answer::AtOnce;
        QTest::newRow("window system, closed later") << Request::FromWindowSystem << Answer::FromEventLoop;
        QTest::newRow("widget, closed at once") << Request::FromWidget << Answer::AtOnce;
        QTest::newRow("widget, closed later") << Request::FromWidget << Answer::FromEventLoop;
        QTest::newRow("window system, handler keeps it open") << Request::FromWindowSystem << Answer::Never;
    }

    void closeEndsTheLoop()
    {
        QFETCH(Request, request);
        QFETCH(Answer, answer);
        const bool ends = answer != Answer::Never;

        QtOs os(0, nullptr);
        Window window(os);
        QVERIFY(window.create(QStringLiteral("close test"), QPoint(10, 10), QSize(400, 300)));
        window.setQuitOnClose(true);
        QPointer<QWidget> widget = os.widget(window.window());
        QVERIFY(widget);
        QtWindowManager wm(widget);
        wm.firstFrameDrawn();
        window.wm = &wm;
        int handled = 0;
        wm.setExitRequestHandler([&] {
            ++handled;
            if (answer == Answer::AtOnce)
                wm.close();
            else if (answer == Answer::FromEventLoop)
                QTimer::singleShot(0, &wm, [&wm] { wm.close(); });
        });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(widget));

        // Stopped by the test: a window that should have ended the loop did not, or, for a handler that keeps the
        // window, a turn of the loop after the request.
        bool stopped = false;
        const auto stop = [&stopped] {
            stopped = true;
            QCoreApplication::exit(1);
        };
        QTimer::singleShot(0, widget, [widget, request, ends, stop] {
            if (request == Request::FromWindowSystem) {
                // What the window system's close button delivers: a close event to the native window.
                QCloseEvent e;
                QCoreApplication::sendEvent(widget->windowHandle(), &e);
            } else {
                widget->close();
            }
            if (!ends)
                QTimer::singleShot(0, stop);
        });
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, stop);
        if (ends)
            watchdog.start(20000);
        const int rc = os.runMessageLoop();

        QCOMPARE(handled, 1);
        if (ends) {
            QVERIFY2(!stopped, "the window was closed but the message loop did not end");
            QCOMPARE(rc, 0);
            QCOMPARE(window.window(), WindowHandle(0));
        } else {
            QVERIFY(stopped);
            QVERIFY(widget && widget->isVisible());
            QVERIFY(widget->windowHandle() && widget->windowHandle()->handle());
        }
        QCOMPARE(window.closeRequests, ends ? 2 : 1);
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    WindowCloseTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_window_close.moc"
