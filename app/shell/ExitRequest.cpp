/*
 * Ends the application with a race: the exit call and a timer hold the same Completion, and
 * whichever finishes first lets closeApplication() go on to close the window, or quit where no
 * window manager plugin exists.
 */
#include "shell/ExitRequest.h"

#include "core/Platform.h"
#include "core/SystemRpc.h"
#include "core/Completion.h"
#include "ui/Guard.h"
#include "ui/Overlay.h"

#include <QTimer>

namespace {

bool& closing()
{
    static bool c = false;
    return c;
}

QCoro::Task<> sendExit(Completion<bool> done)
{
    co_await rpcApiExit();
    done.complete(true);
}

} // namespace

QCoro::Task<> closeApplication(std::chrono::milliseconds maxWait)
{
    if (closing())
        co_return;
    // Set before the first co_await, so a request that arrives during the wait returns at once.
    closing() = true;
    showLoadingOverlay(QStringLiteral("正在关闭软件"));
    Completion<bool> done;
    // A backend that never answers must not keep the window open.
    QTimer::singleShot(maxWait, QCoreApplication::instance(), [done] { done.complete(false); });
    launch(sendExit(done));
    co_await done;
    closing() = false;
    closeLoadingOverlay();
    if (platform::WindowManager* wm = platform::plugins().windowManager)
        wm->close();
    else
        QCoreApplication::quit();
}

void installExitRequestHandler()
{
    if (platform::WindowManager* wm = platform::plugins().windowManager)
        wm->setExitRequestHandler([] { launch(closeApplication()); });
}
