#include "AppMain.h"

#include "AppRoutes.h"
#include "core/Startup.h"
#include "shell/AppRoot.h"
#include "shell/ExitRequest.h"
#include "ui/Guard.h"
#include "ui/Overlay.h"

#include <QPointer>
#include <QWidget>

namespace {

QCoro::Task<> startChain(QPointer<QWidget> view)
{
    co_await startup::loadPreferences();
    if (!view)
        co_return;
    runAppRoot(view, routes::build);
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
