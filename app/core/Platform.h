#pragma once
// The four platform plugins the runner hands to the application: window manager, file drop, screen information
// and URL launcher. The application reaches the platform only through these, so another platform's runner can
// supply its own implementations; tests install fakes.
#include <QList>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

class QWidget;

namespace platform {

class WindowManager {
public:
    virtual ~WindowManager() = default;
    virtual void setSize(QSize size) = 0;
    virtual void setMinimumSize(QSize size) = 0;
    virtual void center() = 0; // on the screen under the pointer
    virtual void setTitle(const QString& title) = 0;
    virtual void setTitleBarHidden(bool hidden) = 0;
    virtual void setSkipTaskbar(bool skip) = 0;
    virtual void show() = 0;
    virtual void focus() = 0;
    virtual void minimize() = 0;
    virtual void maximize() = 0;
    virtual void unmaximize() = 0;
    virtual bool isMaximized() const = 0;
    virtual bool isMinimized() const { return false; }
    virtual void restore() {}
    virtual bool isFullScreen() const { return false; }
    virtual void leaveFullScreen() {}
    // The window system's own resize from the given edges (the window has no frame of its own to resize by).
    virtual void startResizing(Qt::Edges edges) { Q_UNUSED(edges); }
    virtual void startDragging() = 0; // the window system's own move
    virtual void close() = 0;         // closes for good, no exit request
    // The exit request: when set, closing the window asks this handler instead of closing.
    virtual void setExitRequestHandler(std::function<void()> handler) = 0;
    // Told whenever the window is maximised or restored.
    virtual void onMaximizedChanged(std::function<void(bool)> listener) = 0;
};

class FileDrop {
public:
    virtual ~FileDrop() = default;
    // Makes target accept dropped files; hover(true/false) while files are over it, dropped(paths) on drop.
    virtual void attach(QWidget* target, std::function<void(bool)> hover, std::function<void(QStringList)> dropped) = 0;
};

struct ScreenDesc {
    QRect geometry;
    double dpi = 96.0;
    double scale = 1.0;
};

class ScreenInfo {
public:
    virtual ~ScreenInfo() = default;
    virtual QList<ScreenDesc> screens() const = 0;
    virtual ScreenDesc screenAtPointer() const = 0;
};

class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;
    virtual bool launch(const QUrl& url) = 0;
};

struct Plugins {
    WindowManager* windowManager = nullptr;
    FileDrop* fileDrop = nullptr;
    ScreenInfo* screenInfo = nullptr;
    UrlLauncher* urlLauncher = nullptr;
};

// The plugins registered for this run (null members until the runner registers them).
Plugins& plugins();

} // namespace platform
