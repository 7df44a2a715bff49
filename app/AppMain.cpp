#include "AppMain.h"

#include "AppRoutes.h"
#include "building/HomePage.h"
#include "core/Completion.h"
#include "core/Startup.h"
#include "core/Transport.h"
#include "shell/AppRoot.h"
#include "shell/ExitRequest.h"
#include "shell/Navigator.h"
#include "shell/Page.h"
#include "ui/Guard.h"
#include "ui/IconCatalog.h"
#include "ui/Overlay.h"
#include "ui/PaintWarmUp.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <unistd.h>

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

// For start-up timing (bench_startup): the first picture of a page the user can work in: no loading overlay that
// takes input (a fading one lets it through), and not a home page that has yet to load (its sign-in check, then
// its lists, each run under the overlay).
void reportFirstUsablePage(QWidget* view)
{
    if (qgetenv("TARNVOXEL_REPORT_FIRST_FRAME") != "usable")
        return;
    struct Watch : QObject {
        QPointer<QWidget> view;
        bool done = false;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            auto* w = qobject_cast<QWidget*>(o);
            if (done || e->type() != QEvent::Paint || !w || !view || w->window() != view->window()
                || (isOverlayShowing() && !OverlayLayer::isFading()))
                return false;
            Navigator* nav = Navigator::current();
            Page* top = nav ? nav->top() : nullptr;
            auto* home = qobject_cast<HomePage*>(top);
            if (!top || !top->isVisible() || (home && !home->isLoaded()))
                return false;
            done = true;
            QTimer::singleShot(0, [] {
                std::printf("usable\n");
                std::fflush(stdout);
                ::_exit(0);
            });
            return false;
        }
    };
    auto* watch = new Watch;
    watch->view = view;
    qApp->installEventFilter(watch);
}

QCoro::Task<> startChain(QPointer<QWidget> view)
{
    co_await startup::loadPreferences();
    if (!view)
        co_return;
    // The backend and the first requests come after the window's first picture: loading them costs the picture
    // time and memory, and the requests wait for the backend anyway.
    transport::holdRequests();
    startup::expectBackendLaunch(); // the home page's first sign-in check waits until the backend listens
    reportFirstUsablePage(view);
    runAppRoot(view, routes::build);
    const Completion<bool> painted = firstFramePainted(view);
    co_await painted;
    AppRoot::setApplicationIcon(); // not needed for the first picture, which it would delay
    startup::checkBackendPortOwner(); // before anything is sent
    transport::releaseRequests();
    co_await startup::startBackend();
}

} // namespace

extern "C" int tarnvoxelAppMain(int argc, char** argv, platform::Plugins* plugins, QWidget* view)
{
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    icons::preloadFont(); // the first page's icons come before its first paint
    paintwarmup::start();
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
