/*
 * Draws a fixed-size row of equal tabs and turns a mouse release into a tab index. Painting and
 * hit testing both take their geometry from tabRect, so the drawn and the tappable areas agree. A
 * release just calls onTap; the highlight moves when setCurrent is called.
 */
#include "ui/TabStrip.h"

#include "ui/Style.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int kTabHeight = 30;

} // namespace

TabStrip::TabStrip(QStringList labels, int tabWidth, QColor colour, QWidget* parent)
    : QWidget(parent)
    , labels_(std::move(labels))
    , tabWidth_(tabWidth)
    , colour_(colour)
{
    // One more pixel than the tabs: the frame's right line sits on it.
    setFixedSize(tabWidth_ * count() + 1, kTabHeight);
    setCursor(Qt::PointingHandCursor);
}

void TabStrip::setCurrent(int index)
{
    if (index != current_) {
        current_ = index;
        update();
    }
}

QRect TabStrip::tabRect(int index) const
{
    // Out of range gives a null rectangle, which contains no point.
    return index < 0 || index >= count() ? QRect() : QRect(index * tabWidth_, 0, tabWidth_, kTabHeight);
}

void TabStrip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour_, 1));
    p.setBrush(st::white);
    // The half-pixel offset centres the 1-px line on whole pixels, which keeps it sharp under
    // antialiasing.
    p.drawRoundedRect(QRectF(0.5, 0.5, width() - 1, height() - 1), st::radius, st::radius);
    QFont f = font();
    f.setPixelSize(st::textBody);
    p.setFont(f);
    for (int i = 0; i < count(); ++i) {
        const QRect r = tabRect(i);
        const bool on = i == current_;
        if (on) {
            p.setPen(Qt::NoPen);
            p.setBrush(colour_);
            // Inset by one pixel so the fill leaves the frame visible, with a smaller radius to
            // follow its corners.
            p.drawRoundedRect(QRectF(r).adjusted(1, 1, -1, -1), st::radius - 1, st::radius - 1);
        }
        p.setPen(on ? st::white : st::black87);
        p.drawText(r, Qt::AlignCenter, labels_[i]);
    }
}

void TabStrip::mouseReleaseEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    for (int i = 0; i < count(); ++i)
        if (tabRect(i).contains(pos) && onTap)
            onTap(i);
}
