#include "shell/WindowDragArea.h"

#include "core/Platform.h"
#include "shell/WindowTitleBar.h"
#include "ui/Layouts.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QVBoxLayout>

WindowDragArea::WindowDragArea(QWidget* child, QWidget* parent)
    : QWidget(parent)
    , child_(child)
{
    setObjectName(QStringLiteral("windowDragArea"));
    QVBoxLayout* lay = lay::column(this);
    if (child)
        lay->addWidget(child);
}

bool WindowDragArea::press(const QPoint& globalPos)
{
    dragStart_ = globalPos;
    armed_ = true;
    return false;
}

bool WindowDragArea::move(const QPoint& globalPos, Qt::MouseButtons buttons)
{
    if (!armed_ || !(buttons & Qt::LeftButton))
        return false;
    if ((globalPos - dragStart_).manhattanLength() < QApplication::startDragDistance())
        return false;
    armed_ = false;
    // An X11 window manager moves the window from where the pointer is when it takes over: the way the pointer
    // came before that (the drag threshold, or all of one fast jump) is made up here first. Wayland moves it
    // from the press itself, and a client cannot place its window there.
    if (QWidget* w = window(); w && QGuiApplication::platformName() == QLatin1String("xcb") && !w->isMaximized())
        w->move(w->pos() + (globalPos - dragStart_));
    // The window system moves the window under the pointer from here on.
    if (platform::WindowManager* wm = platform::plugins().windowManager)
        wm->startDragging();
    return true;
}

void WindowDragArea::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        press(event->globalPosition().toPoint());
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void WindowDragArea::mouseMoveEvent(QMouseEvent* event)
{
    if (move(event->globalPosition().toPoint(), event->buttons()))
        event->accept();
    else
        QWidget::mouseMoveEvent(event);
}

void WindowDragArea::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && maximizes_) {
        armed_ = false;
        toggleWindowMaximized();
        event->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void WindowDragArea::mouseReleaseEvent(QMouseEvent* event)
{
    armed_ = false;
    QWidget::mouseReleaseEvent(event);
}

bool WindowDragArea::eventFilter(QObject* watched, QEvent* event)
{
    return QWidget::eventFilter(watched, event);
}
