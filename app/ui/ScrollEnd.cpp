#include "ui/ScrollEnd.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QEvent>
#include <QScrollBar>
#include <QWidget>

ScrollEndWatch::ScrollEndWatch(QAbstractScrollArea* area, std::function<void()> onEnd, QObject* parent)
    : QObject(parent ? parent : area)
    , area_(area)
    , onEnd_(std::move(onEnd))
{
    soon_.setSingleShot(true);
    soon_.setInterval(0);
    connect(&soon_, &QTimer::timeout, this, &ScrollEndWatch::look);
    if (!area)
        return;
    QScrollBar* bar = area->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &ScrollEndWatch::check);
    // The range is set when the view has laid out its content: the look that sees the new list.
    connect(bar, &QScrollBar::rangeChanged, this, &ScrollEndWatch::check);
    area->viewport()->installEventFilter(this);
}

void ScrollEndWatch::setEndMarker(QWidget* marker)
{
    if (marker_)
        marker_->removeEventFilter(this);
    marker_ = marker;
    if (marker)
        marker->installEventFilter(this);
    check();
}

void ScrollEndWatch::check()
{
    soon_.start();
}

bool ScrollEndWatch::endInView() const
{
    if (!area_)
        return false;
    if (marker_) {
        if (!marker_->isVisibleTo(area_))
            return false;
        QWidget* vp = area_->viewport();
        const QRect cell(marker_->mapTo(vp, QPoint(0, 0)), marker_->size());
        return cell.intersects(vp->rect());
    }
    const QScrollBar* bar = area_->verticalScrollBar();
    return bar->maximum() - bar->value() <= margin_;
}

bool ScrollEndWatch::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Move:
        if (watched == marker_ || (area_ && watched == area_->viewport()))
            check();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void ScrollEndWatch::look()
{
    // A list under another page or in a hidden tab waits until it shows (its viewport's show looks again).
    if (!area_ || !area_->isVisible() || !onEnd_)
        return;
    // Layouts still waiting would move the end (a grid that has not yet grown shows its end too early).
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (!area_ || !area_->isVisible())
        return;
    if (endInView())
        onEnd_();
}
