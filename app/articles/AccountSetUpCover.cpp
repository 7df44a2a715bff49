/*
 * Paints a translucent rounded layer with one centred line of text and turns a left click into a
 * call of the callback given at construction. setName replaces the text and schedules the repaint.
 * Presses are accepted here, so the matching release comes back to this widget.
 */
#include "articles/AccountSetUpCover.h"

#include "ui/Style.h"

#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int kTextPx = 16;
const QColor kCoverColor{0, 0, 0, 0xB3};
} // namespace

AccountSetUpCover::AccountSetUpCover(QWidget* parent, std::function<void()> onTap)
    : QWidget(parent)
    , onTap_(std::move(onTap))
{
    setObjectName(QStringLiteral("setUpCover"));
    setCursor(Qt::PointingHandCursor);
}

void AccountSetUpCover::setName(const QString& name)
{
    text_ = QStringLiteral("点击设置") + name;
    update();
}

void AccountSetUpCover::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kCoverColor);
    p.drawRoundedRect(QRectF(rect()), st::radius, st::radius);
    p.setPen(st::white);
    QFont f = font();
    f.setPixelSize(kTextPx);
    p.setFont(f);
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text_);
}

void AccountSetUpCover::mousePressEvent(QMouseEvent* e)
{
    e->accept();
}

void AccountSetUpCover::mouseReleaseEvent(QMouseEvent* e)
{
    // Letting go outside the cover cancels the tap, and an empty callback makes it do nothing.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_)
        onTap_();
}
