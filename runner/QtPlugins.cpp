/*
 * Drives the top-level window that holds a given view, and also handles file drops, screen data
 * and URL opening, through Qt. The window is looked up from the view at the time of use, so window
 * operations have no effect when the view is gone. Requests to show or focus that come too early
 * are kept as flags, which firstFrameDrawn() replays. Closing takes two steps: interceptClose()
 * hands a close request to the exit handler, and close() then sets the flag that lets the next
 * request through.
 */
#include "runner/QtPlugins.h"

#include <QCursor>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
#include <QWindow>

namespace runner {

QtWindowManager::QtWindowManager(QWidget* view) : view_(view) {}

// While the view has no parent this is the view itself, as QWidget::window() returns the outermost
// ancestor or the widget.
QWidget* QtWindowManager::window() const
{
    return view_ ? view_->window() : nullptr;
}

void QtWindowManager::setSize(QSize size)
{
    if (QWidget* w = window())
        w->resize(size);
}

void QtWindowManager::setMinimumSize(QSize size)
{
    if (QWidget* w = window())
        w->setMinimumSize(size);
}

void QtWindowManager::center()
{
    QWidget* w = window();
    if (!w)
        return;
    // screenAt() gives null when the pointer lies on no screen, so the primary one stands in.
    QScreen* s = QGuiApplication::screenAt(QCursor::pos());
    if (!s)
        s = QGuiApplication::primaryScreen();
    if (!s)
        return;
    // The frame is centred, title bar included, within the area that panels leave free. A 1280x750
    // frame on a 1920x1040 area at (0,0) lands at (320,145).
    QRect r = w->frameGeometry();
    r.moveCenter(s->availableGeometry().center());
    w->move(r.topLeft());
}

void QtWindowManager::setTitle(const QString& title)
{
    if (QWidget* w = window())
        w->setWindowTitle(title);
}

void QtWindowManager::setTitleBarHidden(bool hidden)
{
    QWidget* w = window();
    if (!w)
        return;
    // Read before the flag changes, because isVisible() is false afterwards. A window still
    // waiting for its first frame stays hidden.
    const bool visible = w->isVisible();
    w->setWindowFlag(Qt::FramelessWindowHint, hidden);
    if (visible)
        w->show(); // changing the flags hides a shown window
}

void QtWindowManager::show()
{
    QWidget* w = window();
    if (!w)
        return;
    if (!firstFrame_) {
        pendingShow_ = true; // the window is shown once its first frame is drawn
        return;
    }
    if (!w->isVisible())
        w->show();
}

void QtWindowManager::focus()
{
    QWidget* w = window();
    if (!w)
        return;
    // A hidden window cannot take the focus, so the wish is kept for firstFrameDrawn().
    if (!w->isVisible()) {
        pendingFocus_ = true;
        return;
    }
    w->raise();
    w->activateWindow();
}

// firstFrame_ must be set first, or show() would only mark itself pending again. The show goes
// before the focus because focus() needs a visible window. Each flag is cleared as it is read, so
// a further call replays nothing.
void QtWindowManager::firstFrameDrawn()
{
    firstFrame_ = true;
    if (std::exchange(pendingShow_, false))
        show();
    if (std::exchange(pendingFocus_, false))
        focus();
}

void QtWindowManager::minimize()
{
    if (QWidget* w = window())
        w->showMinimized();
}

void QtWindowManager::maximize()
{
    if (QWidget* w = window())
        w->showMaximized();
}

void QtWindowManager::unmaximize()
{
    // showNormal() also ends the minimized and full-screen states, so it is called only when there
    // is a maximized state to leave.
    if (QWidget* w = window(); w && w->isMaximized())
        w->showNormal();
}

bool QtWindowManager::isMaximized() const
{
    QWidget* w = window();
    return w && w->isMaximized();
}

bool QtWindowManager::isMinimized() const
{
    QWidget* w = window();
    return w && w->isMinimized();
}

void QtWindowManager::restore()
{
    if (QWidget* w = window(); w && w->isMinimized())
        w->showNormal();
}

bool QtWindowManager::isFullScreen() const
{
    QWidget* w = window();
    return w && w->isFullScreen();
}

void QtWindowManager::leaveFullScreen()
{
    if (QWidget* w = window(); w && w->isFullScreen())
        w->showNormal();
}

void QtWindowManager::startResizing(Qt::Edges edges)
{
    // The native window handle is null until Qt has created the platform window, and an empty set
    // of edges gives no direction to resize in.
    if (QWidget* w = window(); w && w->windowHandle() && edges)
        w->windowHandle()->startSystemResize(edges);
}

void QtWindowManager::startDragging()
{
    if (QWidget* w = window(); w && w->windowHandle())
        w->windowHandle()->startSystemMove();
}

void QtWindowManager::close()
{
    // Set before the close is queued, so that interceptClose() returns false when the close
    // arrives; nothing here resets it. The queued call is bound to the window and is dropped if
    // the window is destroyed first.
    closingForGood_ = true;
    // From the event loop, never inside the window's own close request (an exit handler may answer it at once):
    // there Qt takes the request as granted and drops the native window without the close that ends the program.
    if (QWidget* w = window())
        QMetaObject::invokeMethod(w, &QWidget::close, Qt::QueuedConnection);
}

// On true the caller has to keep the window open: the exit handler has run and decides what
// follows, usually by calling close() later. Without a handler the close goes ahead.
bool QtWindowManager::interceptClose()
{
    if (closingForGood_ || !exitHandler_)
        return false;
    exitHandler_();
    return true;
}

void QtWindowManager::onMaximizedChanged(std::function<void(bool)> listener)
{
    maximizedListeners_.push_back(std::move(listener));
    // One filter serves all the listeners. If there is no window yet, the listener is still stored
    // and the next registration tries again to install the filter.
    if (!watching_) {
        if (QWidget* w = window()) {
            w->installEventFilter(this);
            watching_ = true;
        }
    }
}

bool QtWindowManager::eventFilter(QObject* watched, QEvent* event)
{
    // This event also comes for minimizing and full screen, so listeners may get the same value
    // twice in a row.
    if (event->type() == QEvent::WindowStateChange && watched == window()) {
        const bool maximized = isMaximized();
        for (auto& l : maximizedListeners_)
            l(maximized);
    }
    return QObject::eventFilter(watched, event);
}

namespace {
// Turns the drag events of one widget into the hover and drop callbacks, either of which may be
// empty. Returning true consumes an event, so the widget's own handlers do not see it.
class DropFilter : public QObject {
public:
    DropFilter(QObject* parent, std::function<void(bool)> hover, std::function<void(QStringList)> dropped)
        : QObject(parent), hover_(std::move(hover)), dropped_(std::move(dropped))
    {
    }

protected:
    static QStringList localFiles(const QMimeData* mime)
    {
        QStringList out;
        if (mime)
            for (const QUrl& u : mime->urls())
                if (u.isLocalFile())
                    out << u.toLocalFile();
        return out;
    }
    bool eventFilter(QObject*, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::DragEnter: {
            auto* de = static_cast<QDragEnterEvent*>(e);
            // A drag without local files is left to the widget's own handling, and hover is not
            // reported.
            if (localFiles(de->mimeData()).isEmpty())
                return false;
            de->acceptProposedAction();
            if (hover_)
                hover_(true);
            return true;
        }
        case QEvent::DragMove:
            static_cast<QDragMoveEvent*>(e)->acceptProposedAction();
            return true;
        case QEvent::DragLeave:
            if (hover_)
                hover_(false);
            return true;
        case QEvent::Drop: {
            auto* de = static_cast<QDropEvent*>(e);
            const QStringList files = localFiles(de->mimeData());
            de->acceptProposedAction();
            // Qt sends no DragLeave after a drop, so the hover state has to be ended here.
            if (hover_)
                hover_(false);
            if (dropped_ && !files.isEmpty())
                dropped_(files);
            return true;
        }
        default:
            return false;
        }
    }

private:
    std::function<void(bool)> hover_;
    std::function<void(QStringList)> dropped_;
};
} // namespace

// Qt delivers drag events only to widgets that accept drops. The filter is a child of the target
// and is deleted with it; a second call adds another filter and does not replace the first.
void QtFileDrop::attach(QWidget* target, std::function<void(bool)> hover, std::function<void(QStringList)> dropped)
{
    if (!target)
        return;
    target->setAcceptDrops(true);
    target->installEventFilter(new DropFilter(target, std::move(hover), std::move(dropped)));
}

namespace {
// A null screen gives a default ScreenDesc, which covers a system with no screen at all.
platform::ScreenDesc describe(const QScreen* s)
{
    platform::ScreenDesc d;
    if (!s)
        return d;
    d.geometry = s->geometry();
    d.scale = s->devicePixelRatio();
    // 96 dpi stands for scale 1, so a scale of 1.5 gives 144.
    d.dpi = 96.0 * d.scale;
    return d;
}
} // namespace

QList<platform::ScreenDesc> QtScreenInfo::screens() const
{
    QList<platform::ScreenDesc> out;
    for (const QScreen* s : QGuiApplication::screens())
        out << describe(s);
    return out;
}

platform::ScreenDesc QtScreenInfo::screenAtPointer() const
{
    const QScreen* s = QGuiApplication::screenAt(QCursor::pos());
    return describe(s ? s : QGuiApplication::primaryScreen());
}

bool QtUrlLauncher::launch(const QUrl& url)
{
    // An invalid URL is refused without asking the desktop.
    return url.isValid() && QDesktopServices::openUrl(url);
}

} // namespace runner
