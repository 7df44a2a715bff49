#include "AppMain.h"

#include "AppRoutes.h"
#include "core/Completion.h"
#include "core/Startup.h"
#include "core/Transport.h"
#include "shell/AppRoot.h"
#include "shell/ExitRequest.h"
#include "ui/Guard.h"
#include "ui/Overlay.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

// The longest the backend waits for the window's first picture (a window never shown on screen, for one).
constexpr int kFirstFrameWaitMs = 1500;

// Completes once the view has been painted while shown on screen, or after the wait above.
Completion<bool> firstFramePainted(QWidget* view)
{
    Completion<bool> done;
    struct Watch : QObject {
        Completion<bool> done;
        QPointer<QWidget> view;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            auto* w = qobject_cast<QWidget*>(o);
            if (e->type() == QEvent::Paint && w && view && w->window() == view->window() && w->isVisible()) {
                done.complete(true);
                deleteLater();
            }
            return false;
        }
    };
    auto* watch = new Watch;
    watch->done = done;
    watch->view = view;
    qApp->installEventFilter(watch);
    QTimer::singleShot(kFirstFrameWaitMs, watch, [watch] {
        watch->done.complete(false);
        watch->deleteLater();
    });
    return done;
}

QCoro::Task<> startChain(QPointer<QWidget> view)
{
    co_await startup::loadPreferences();
    if (!view)
        co_return;
    // The backend and the first requests come after the window's first picture: loading them costs the picture
    // time and memory, and the requests wait for the backend anyway.
    transport::holdRequests();
    runAppRoot(view, routes::build);
    const Completion<bool> painted = firstFramePainted(view);
    co_await painted;
    transport::releaseRequests();
    co_await startup::startBackend();
}

} // namespace

extern "C" int tarnvoxelAppMain(int argc, char** argv, platform::Plugins* plugins, QWidget* view)
{
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    if (plugins)
        platform::plugins() = *plugins;
    if (platform::WindowManager* wm = platform::plugins().windowManager) {
        startup::applyWindowOptions(*wm, startup::windowOptions(), [wm] { startup::showMainWindow(*wm); });
    }
    installExitRequestHandler();
    configureLoadingOverlay();
    launch(startChain(view));
    return 0;
}
