#pragma once
// The application's answer to the window's exit request: tell the backend to stop, then close for good.
#include <chrono>
#include <qcoro/qcorotask.h>

// Registers the one handler with the window manager plugin.
void installExitRequestHandler();
// Shows "正在关闭软件", sends "api.exit" and closes the window when the reply comes or after the wait at most.
// A second request while one runs does nothing more.
QCoro::Task<> closeApplication(std::chrono::milliseconds maxWait = std::chrono::milliseconds(3000));
