/*
 * Paints a three-quarter arc that a timer turns: a tick advances the shared angle and requests a
 * repaint, and the show and hide events start and stop the timer.
 */
#include "ui/TaskSpinner.h"

#include <QPainter>
#include <QTimer>

namespace {
constexpr int kStepMs = 50;
constexpr int kStepDegrees = 30;
} // namespace

TaskSpinner::TaskSpinner(int size, const QColor& color, QWidget* parent)
    : QWidget(parent)
    , color_(color)
    , timer_(new QTimer(this))
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    timer_->setInterval(kStepMs);
    connect(timer_, &QTimer::timeout, this, [this] {
        // 30 degrees every 50 ms makes a full turn in 600 ms.
        angle_ = (angle_ + kStepDegrees) % 360;
        update();
    });
}

void TaskSpinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color_, 2);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
    // Angles are in sixteenths of a degree and positive is counter-clockwise, so the negated start
    // turns the arc clockwise.
    p.drawArc(r, -angle_ * 16, 270 * 16);
}

// Turns only while it can be seen: hundreds of hidden cards cost no timer.
void TaskSpinner::showEvent(QShowEvent*)
{
    timer_->start();
}

void TaskSpinner::hideEvent(QHideEvent*)
{
    timer_->stop();
}
