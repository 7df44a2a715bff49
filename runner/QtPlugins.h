/*
 * Implements the platform interfaces for windows, file drops, screens and URLs. Only the window
 * manager keeps state; the other classes have no members and work from their arguments and Qt's
 * current data. Whoever runs the window has to call firstFrameDrawn() once it has drawn, since
 * show() waits for that, and to ask interceptClose() on a close request.
 */
#pragma once
// The four platform plugins the application uses, with Qt.
#include "core/Platform.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace runner {

// A QObject as well, so that it can be installed as an event filter on the window.
class QtWindowManager : public QObject, public platform::WindowManager {
public:
    explicit QtWindowManager(QWidget* view);
    void setSize(QSize size) override;
    void setMinimumSize(QSize size) override;
    void center() override;
    void setTitle(const QString& title) override;
    void setTitleBarHidden(bool hidden) override;
    void setSkipTaskbar(bool skip) override { skipTaskbar_ = skip; } // no portable way; kept for the record
    void show() override;
    void focus() override;
    void minimize() override;
    void maximize() override;
    void unmaximize() override;
    bool isMaximized() const override;
    bool isMinimized() const override;
    void restore() override;
    bool isFullScreen() const override;
    void leaveFullScreen() override;
    void startResizing(Qt::Edges edges) override;
    void startDragging() override;
    void close() override;
    // Replaces the earlier handler; an empty one lets close requests through.
    void setExitRequestHandler(std::function<void()> handler) override { exitHandler_ = std::move(handler); }
    void onMaximizedChanged(std::function<void(bool)> listener) override;

    // The window's close request: true when the exit handler took it.
    bool interceptClose();
    // The first frame is drawn: a show asked for earlier happens now.
    void firstFrameDrawn();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window() const;
    // Not owned; becomes null when the view is destroyed.
    QPointer<QWidget> view_;
    std::function<void()> exitHandler_;
    // Called in the order of registration and never removed, so whatever they capture must stay
    // valid as long as the window can change state.
    std::vector<std::function<void(bool)>> maximizedListeners_;
    bool closingForGood_ = false;
    bool firstFrame_ = false;
    bool pendingShow_ = false;
    bool pendingFocus_ = false;
    bool skipTaskbar_ = false;
    // True once the event filter sits on the window, which keeps it from being installed again for
    // each listener.
    bool watching_ = false;
};

class QtFileDrop : public platform::FileDrop {
public:
    void attach(QWidget* target, std::function<void(bool)> hover, std::function<void(QStringList)> dropped) override;
};

class QtScreenInfo : public platform::ScreenInfo {
public:
    QList<platform::ScreenDesc> screens() const override;
    platform::ScreenDesc screenAtPointer() const override;
};

class QtUrlLauncher : public platform::UrlLauncher {
public:
    bool launch(const QUrl& url) override;
};

} // namespace runner
