#pragma once
// The operating-system calls the runner makes, in the shape of the Windows API it was written against: console,
// COM, command line, window class, monitors, windows and their messages, registry and title-bar attribute, the
// message loop. QtOs implements them on Linux; a Windows implementation would map them one to one.
#include <QPoint>
#include <QRect>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace runner {

using WindowHandle = std::uintptr_t; // 0: none

enum class Message {
    NcCreate,            // first message of a new window; param: the owning HostWindow
    Destroy,             // the window is being destroyed
    DpiChanged,          // rect: the suggested new window rectangle
    Size,                // the client area changed size
    Activate,            // the window became active
    ColorizationChanged, // the system colours or app theme changed
    FontChange,          // the system fonts changed
    Close,               // the user asked to close the window
    Other,
};

struct MessageArgs {
    QRect rect;
    void* param = nullptr;
};

class HostWindow;

class Os {
public:
    virtual ~Os() = default;

    // Console
    virtual bool attachParentConsole() = 0;
    virtual bool debuggerPresent() = 0;
    virtual bool allocConsole() = 0;
    virtual bool reopenOnConsole(int fd) = 0; // 1 standard output, 2 standard error
    virtual void duplicateFd(int from, int to) = 0;

    // COM for the UI thread
    virtual void comInitialize() = 0;
    virtual void comUninitialize() = 0;

    // Command line: the whole line as wide text, and the system's splitter (nullopt when it fails).
    virtual std::u16string commandLine() = 0;
    virtual std::optional<std::vector<std::u16string>> splitCommandLine(const std::u16string& line) = 0;
    virtual void releaseSplit() = 0;

    // Window class
    virtual bool registerWindowClass() = 0;
    virtual void unregisterWindowClass() = 0;

    // Monitors: DPI of the monitor nearest to a point in physical pixels.
    virtual unsigned dpiNearestTo(QPoint physical) = 0;

    // Windows. createWindow delivers NcCreate (param = owner) before it returns; destroyWindow delivers Destroy.
    virtual WindowHandle createWindow(const QString& title, QRect physical, HostWindow* owner) = 0;
    virtual void destroyWindow(WindowHandle window) = 0;
    virtual void setUserData(WindowHandle window, HostWindow* owner) = 0;
    virtual HostWindow* userData(WindowHandle window) = 0;
    virtual bool showWindow(WindowHandle window) = 0; // answers whether it was visible before
    virtual void setWindowRect(WindowHandle window, QRect physical) = 0;
    virtual QRect clientRect(WindowHandle window) = 0;
    virtual void setParent(WindowHandle child, WindowHandle parent) = 0;
    virtual void moveWindow(WindowHandle child, QRect physical) = 0;
    virtual void setFocus(WindowHandle window) = 0;
    // False where the system has no non-client DPI scaling.
    virtual bool enableNonClientDpiScaling(WindowHandle window) = 0;

    // "AppsUseLightTheme" of the user's personalisation settings; nullopt when missing or not a DWORD.
    virtual std::optional<std::uint32_t> readAppsUseLightTheme() = 0;
    virtual void setDarkTitleBar(WindowHandle window, bool dark) = 0;

    // Message loop: runs until postQuit, answers the quit code.
    virtual int runMessageLoop() = 0;
    virtual void postQuit(int code) = 0;
};

} // namespace runner
