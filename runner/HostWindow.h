#pragma once
// A top-level window hosting one child window as its content, placed in logical units scaled to the monitor.
#include "runner/Os.h"

#include <QPoint>
#include <QSize>
#include <cstdint>

namespace runner {

class HostWindow {
public:
    explicit HostWindow(Os& os);
    virtual ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    bool create(const QString& title, QPoint origin, QSize size);
    bool show();
    void destroy();
    void attachContent(WindowHandle content);
    QRect clientArea() const;
    void setQuitOnClose(bool quit) { quitOnClose_ = quit; }
    WindowHandle window() const { return window_; }

    virtual std::intptr_t handleMessage(WindowHandle window, Message message, const MessageArgs& args);

    // The window class's procedure: the Os delivers every message here.
    static std::intptr_t windowProcedure(Os& os, WindowHandle window, Message message, const MessageArgs& args);
    static void applyTitleBarTheme(Os& os, WindowHandle window);
    // Process-wide bookkeeping, for tests.
    static int liveWindowCount();
    static bool classRegistered();
    // The scaled rectangle for origin and size at dpi, cut toward zero.
    static QRect scaledRect(QPoint origin, QSize size, unsigned dpi);

protected:
    virtual bool onCreated() { return true; }
    virtual void onDestroyed() {}
    static std::intptr_t defaultProcedure(Os& os, WindowHandle window, Message message);
    Os& os_;

private:
    bool quitOnClose_ = false;
    WindowHandle window_ = 0;
    WindowHandle content_ = 0;
};

} // namespace runner
