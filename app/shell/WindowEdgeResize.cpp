/*
 * Lets the pointer resize a window from its border. An application-wide event filter turns the
 * pointer position into a set of edges; a move uses the set to choose the cursor, and a left press
 * hands it to the window manager. The edges last shown are remembered, so each override cursor set
 * is matched by one restore.
 */
#include "shell/WindowEdgeResize.h"

#include "core/Platform.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QWidget>

// With a border of 5 and a window of 800 by 600, x from 0 to 4 is left and from 795 to 799 is
// right; the point (2, 598) gives left and bottom, a corner.
Qt::Edges edgesAt(QPoint pos, QSize window, int border)
{
    Qt::Edges edges;
    if (pos.x() < 0 || pos.y() < 0 || pos.x() >= window.width() || pos.y() >= window.height())
        return edges;
    if (pos.x() < border)
        edges |= Qt::LeftEdge;
    if (pos.x() >= window.width() - border)
        edges |= Qt::RightEdge;
    if (pos.y() < border)
        edges |= Qt::TopEdge;
    if (pos.y() >= window.height() - border)
        edges |= Qt::BottomEdge;
    return edges;
}

namespace {

Qt::CursorShape shapeFor(Qt::Edges e)
{
    const bool l = e & Qt::LeftEdge, r = e & Qt::RightEdge, t = e & Qt::TopEdge, b = e & Qt::BottomEdge;
    // Corners come first because they would also pass the side tests below.
    if ((l && t) || (r && b))
        return Qt::SizeFDiagCursor;
    if ((r && t) || (l && b))
        return Qt::SizeBDiagCursor;
    if (l || r)
        return Qt::SizeHorCursor;
    return Qt::SizeVerCursor;
}

} // namespace

WindowEdgeResize::WindowEdgeResize(QWidget* root) : QObject(root), root_(root)
{
    // Installed on the application because mouse events go to the child widget under the pointer,
    // not to the window.
    qApp->installEventFilter(this);
}

WindowEdgeResize::~WindowEdgeResize()
{
    // Without this an override cursor still in force would outlive the filter.
    showShape({});
}

void WindowEdgeResize::showShape(Qt::Edges edges)
{
    if (edges == shown_)
        return;
    if (shown_)
        QGuiApplication::restoreOverrideCursor();
    shown_ = edges;
    if (edges)
        QGuiApplication::setOverrideCursor(shapeFor(edges));
}

bool WindowEdgeResize::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress && type != QEvent::Leave)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    QWidget* window = root_->window();
    if (!widget || widget->window() != window)
        return false;
    if (type == QEvent::Leave) {
        // A child's Leave may only mean that the pointer moved to another widget of the window.
        if (widget == window)
            showShape({});
        return false;
    }
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->buttons() & ~Qt::LeftButton)
        return false;
    const bool free = !window->isMaximized() && !window->isFullScreen();
    const QPoint at = window->mapFromGlobal(mouse->globalPosition().toPoint());
    const Qt::Edges edges = free ? edgesAt(at, window->size(), border) : Qt::Edges();
    if (type == QEvent::MouseMove) {
        // While the left button is held, the shape stays as it was when the drag began.
        if (!(mouse->buttons() & Qt::LeftButton))
            showShape(edges);
        return false;
    }
    if (!edges || mouse->button() != Qt::LeftButton)
        return false;
    platform::WindowManager* wm = platform::plugins().windowManager;
    if (!wm)
        return false;
    showShape({});
    wm->startResizing(edges);
    return true; // the press belongs to the resize, not to the widget under the border
}
