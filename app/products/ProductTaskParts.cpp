/*
 * Paints two pieces of a task card with QPainter: a rounded square that carries a close button,
 * and a rounded layer in a given colour.
 */
#include "products/ProductTaskParts.h"

#include "ui/IconCatalog.h"
#include "ui/SharedButtons.h"
#include "ui/Style.h"

#include <QPainter>

namespace {
constexpr int kProductTaskPartsCloseSquare = 20;
} // namespace

ProductCloseSquare::ProductCloseSquare(const QColor& square, std::function<void()> action, QWidget* parent)
    : QWidget(parent)
    , square_(square)
{
    setFixedSize(kProductTaskPartsCloseSquare, kProductTaskPartsCloseSquare);
    // The button has the same 20 px size as the square, and setParent() places it at (0, 0), so it
    // covers the square. The square also becomes its owner.
    button_ = buildIconButton(icon::close, std::move(action), {.iconSize = 14, .size = kProductTaskPartsCloseSquare, .color = st::white});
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
