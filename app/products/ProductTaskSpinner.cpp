/*
 * Draws a turning three-quarter arc, plus a close square and a coloured cover. The timer only
 * advances angle_ and asks for a repaint; paintEvent() turns that angle into the arc, and the show
 * and hide events start and stop the timer.
 */
#include "products/ProductTaskSpinner.h"

#include "ui/IconCatalog.h"
#include "ui/SharedButtons.h"
#include "ui/Style.h"

#include <QPainter>
#include <QTimer>

namespace {
constexpr int kStepMs = 50;
constexpr int kStepDegrees = 30;
constexpr int kCloseSquare = 20;
} // namespace

ProductTaskSpinner::ProductTaskSpinner(int size, const QColor& color, QWidget* parent)
    : QWidget(parent)
    , color_(color)
    , timer_(new QTimer(this))
{
    setFixedSize(size, size);
    // Clicks pass through to the widget underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    timer_->setInterval(kStepMs);
    connect(timer_, &QTimer::timeout, this, [this] {
        // Runs 0, 30, up to 330 and back to 0: twelve steps of 50 ms, so one turn takes about 600
        // ms.
        angle_ = (angle_ + kStepDegrees) % 360;
        update();
    });
}

void ProductTaskSpinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color_, 2);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // Half the pen width falls outside the arc's outline; the inset keeps the stroke inside the
    // widget.
    const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
    // Qt counts in sixteenths of a degree, counter-clockwise. The negated start makes the arc turn
    // clockwise: at angle_ 30 it starts at -480 and spans 4320.
    p.drawArc(r, -angle_ * 16, 270 * 16);
}

// Turns only while it can be seen: hundreds of hidden cards cost no timer.
void ProductTaskSpinner::showEvent(QShowEvent*)
{
    timer_->start();
}

void ProductTaskSpinner::hideEvent(QHideEvent*)
{
    timer_->stop();
}

ProductCloseSquare::ProductCloseSquare(const QColor& square, std::function<void()> action, QWidget* parent)
    : QWidget(parent)
    , square_(square)
{
    setFixedSize(kCloseSquare, kCloseSquare);
    button_ = buildIconButton(icon::close, std::move(action), {.iconSize = 14, .size = kCloseSquare, .color = st::white});
    button_->setParent(this);
}

void ProductCloseSquare::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(square_);
    p.drawRoundedRect(QRectF(rect()), 3, 3);
}

ProductTaskCover::ProductTaskCover(const QColor& colour, QWidget* parent)
    : QWidget(parent)
    , colour_(colour)
{
}

void ProductTaskCover::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour_);
    p.drawRoundedRect(QRectF(rect()), st::radius, st::radius);
}
