/*
 * Creates and tears down a top-level window through Os and answers its messages. The Os calls
 * windowProcedure, which finds the HostWindow stored with the handle and passes the message to its
 * virtual handleMessage; NcCreate, delivered during createWindow, makes that link. Two
 * process-wide variables count the living objects and remember the class registration, so the last
 * object to go unregisters the class.
 */
#include "runner/HostWindow.h"

namespace runner {
namespace {
int g_liveWindows = 0;
bool g_classRegistered = false;
} // namespace

HostWindow::HostWindow(Os& os) : os_(os)
{
    ++g_liveWindows;
}

HostWindow::~HostWindow()
{
    // Counted down first, so that destroy() sees zero for the last object and unregisters the
    // class.
    --g_liveWindows;
    destroy();
}

int HostWindow::liveWindowCount()
{
    return g_liveWindows;
}

bool HostWindow::classRegistered()
{
    return g_classRegistered;
}

QRect HostWindow::scaledRect(QPoint origin, QSize size, unsigned dpi)
{
    // At 144 dpi the scale is 1.5, so a width of 1281 becomes 1921.5 and is cut to 1921.
    const double scale = dpi / 96.0;
    return QRect(int(origin.x() * scale), int(origin.y() * scale), int(size.width() * scale),
                 int(size.height() * scale));
}

bool HostWindow::create(const QString& title, QPoint origin, QSize size)
{
    // This object is still counted, so an earlier window is dropped here without unregistering the
    // class.
    destroy();
    if (!g_classRegistered) {
        if (os_.registerWindowClass())
            g_classRegistered = true;
    }
    const unsigned dpi = os_.dpiNearestTo(origin);
    const WindowHandle w = os_.createWindow(title, scaledRect(origin, size, dpi), this);
    if (!w)
        return false;
    window_ = w;
    applyTitleBarTheme(os_, w);
    return onCreated();
}

// Passes on whether the window was visible before, so the first successful show answers false.
bool HostWindow::show()
{
    return window_ ? os_.showWindow(window_) : false;
}

void HostWindow::destroy()
{
    // Runs again from inside itself: destroyWindow delivers Destroy, whose handler clears window_
    // and calls destroy() once more. The inner call skips the window but still calls
    // onDestroyed(), so an override must bear repeated calls.
    onDestroyed();
    if (window_) {
        const WindowHandle w = window_;
        os_.destroyWindow(w);
        window_ = 0;
    }
    if (g_liveWindows == 0 && g_classRegistered) {
        os_.unregisterWindowClass();
        g_classRegistered = false;
    }
}

void HostWindow::attachContent(WindowHandle content)
{
    content_ = content;
    os_.setParent(content, window_);
    os_.moveWindow(content, clientArea());
    os_.setFocus(content);
}

QRect HostWindow::clientArea() const
{
    return window_ ? os_.clientRect(window_) : QRect();
}

std::intptr_t HostWindow::windowProcedure(Os& os, WindowHandle window, Message message, const MessageArgs& args)
{
    if (message == Message::NcCreate) {
        auto* owner = static_cast<HostWindow*>(args.param);
        os.setUserData(window, owner);
        os.enableNonClientDpiScaling(window); // older systems lack it; nothing else changes
        if (owner)
            owner->window_ = window;
        return defaultProcedure(os, window, message);
    }
    if (HostWindow* owner = os.userData(window))
        return owner->handleMessage(window, message, args);
    return defaultProcedure(os, window, message);
}

std::intptr_t HostWindow::defaultProcedure(Os& os, WindowHandle window, Message message)
{
    // The system's default: a close request destroys the window.
    if (message == Message::Close)
        os.destroyWindow(window);
    return 0;
}

std::intptr_t HostWindow::handleMessage(WindowHandle window, Message message, const MessageArgs& args)
{
    switch (message) {
    case Message::Destroy:
        window_ = 0;
        destroy();
        if (quitOnClose_)
            os_.postQuit(0);
        return 0;
    case Message::DpiChanged:
        os_.setWindowRect(window, args.rect);
        return 0;
    case Message::Size:
        if (content_)
            os_.moveWindow(content_, clientArea());
        return 0;
    case Message::Activate:
        if (content_)
            os_.setFocus(content_);
        return 0;
    case Message::ColorizationChanged:
        applyTitleBarTheme(os_, window);
        return 0;
    default:
        return defaultProcedure(os_, window, message);
    }
}

void HostWindow::applyTitleBarTheme(Os& os, WindowHandle window)
{
    // Without a readable setting the title bar stays as it is; 0 means dark, any other number
    // light.
    const std::optional<std::uint32_t> light = os.readAppsUseLightTheme();
    if (!light)
        return;
    os.setDarkTitleBar(window, *light == 0);
}

} // namespace runner
