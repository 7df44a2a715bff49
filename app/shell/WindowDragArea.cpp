#include "shell/WindowDragArea.h"

#include "core/Platform.h"
#include "shell/WindowTitleBar.h"
#include "ui/Layouts.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QVBoxLayout>

WindowDragArea::WindowDragArea(QWidget* child, QWidget* parent)
    : SheetFree(parent)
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
    if (!(buttons & Qt::LeftButton)) {
        armed_ = movingItself_ = false;
        return false;
    }
    QWidget* w = window();
    if (movingItself_) {
        if (w)
            w->move(windowStart_ + (globalPos - dragStart_));
        return true;
    }
    if (!armed_)
        return false;
    if ((globalPos - dragStart_).manhattanLength() < QApplication::startDragDistance())
        return false;
    armed_ = false;
    // Under X11 the window system's move starts at a later pointer motion, and what the pointer went before is
    // lost: the window moves itself by the pointer's whole way from the press. Wayland moves it from the press
    // itself, and a client cannot place its window there.
    if (w && QGuiApplication::platformName() == QLatin1String("xcb") && !w->isMaximized()) {
        movingItself_ = true;
        windowStart_ = w->pos();
        w->move(windowStart_ + (globalPos - dragStart_));
        return true;
    }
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
        armed_ = movingItself_ = false;
        toggleWindowMaximized();
        event->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void WindowDragArea::mouseReleaseEvent(QMouseEvent* event)
{
    armed_ = movingItself_ = false;
    QWidget::mouseReleaseEvent(event);
}

bool WindowDragArea::eventFilter(QObject* watched, QEvent* event)
{
    return QWidget::eventFilter(watched, event);
}
