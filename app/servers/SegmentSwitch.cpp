/*
 * Draws a row of equally wide labelled parts and keeps the key of the chosen one. Mouse releases
 * and key presses both end in choose(), which changes the key, repaints and then calls the owner's
 * callback. setCurrent() changes the key without that call, so an owner can write its state back
 * from inside the callback without a loop. Painting and hit testing share partRect(), so the drawn
 * and the clickable areas agree.
 */
#include "servers/SegmentSwitch.h"

#include "ui/Style.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kPartPadding = 14;
constexpr int kSegmentSwitchHeight = 30;
} // namespace

SegmentSwitch::SegmentSwitch(QList<QPair<QString, QString>> parts, std::function<void(const QString&)> onChoose,
                             int fontSize, QWidget* parent)
    : QWidget(parent)
    , parts_(std::move(parts))
    , onChoose_(std::move(onChoose))
    , fontSize_(fontSize)
{
    if (!parts_.isEmpty())
        current_ = parts_.first().first;
    QFont f = font();
    f.setPixelSize(fontSize_);
    setFont(f);
    setCursor(Qt::PointingHandCursor);
    // sizeHint() measures with font(), so the pixel size has to be set before this; the size then
    // stays fixed.
    setFixedSize(sizeHint());
    // Reached by Tab like the fields around it (a click does not take the focus from a field).
    setFocusPolicy(Qt::TabFocus);
}

void SegmentSwitch::setCurrent(const QString& key)
{
    if (key == current_)
        return;
    current_ = key;
    update();
}

QSize SegmentSwitch::sizeHint() const
{
    const QFontMetrics fm(font());
    int w = 0;
    for (const auto& p : parts_)
        w = std::max(w, fm.horizontalAdvance(p.second) + 2 * kPartPadding);
    // With labels 56 and 40 pixels wide, both parts get 56 + 2 * 14 = 84, and the switch is 2 * 84
    // + 2 = 170 wide; the extra 2 are the frame's pixel on either side.
    return QSize(w * int(parts_.size()) + 2, kSegmentSwitchHeight);
}

QRect SegmentSwitch::partRect(int i) const
{
    const int w = (width() - 2) / std::max<int>(1, int(parts_.size()));
    return QRect(1 + i * w, 1, w, height() - 2);
}

QPoint SegmentSwitch::partCentre(const QString& key) const
{
    for (int i = 0; i < parts_.size(); ++i)
        if (parts_[i].first == key)
            return partRect(i).center();
    return {};
}

void SegmentSwitch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outline;
    outline.addRoundedRect(frame, st::radius, st::radius);
    p.fillPath(outline, st::white);
    p.save();
    // Keeps the square fill of an end part inside the rounded corners. The frame line is drawn
    // after restore(), over the fill and unclipped.
    p.setClipPath(outline);
    for (int i = 0; i < parts_.size(); ++i) {
        const bool on = parts_[i].first == current_;
        const QRect r = partRect(i);
        if (on)
            p.fillRect(r, st::indigo);
        p.setPen(on ? st::white : st::black87);
        p.drawText(r, Qt::AlignCenter, parts_[i].second);
    }
    p.restore();
    p.setPen(QPen(st::indigo, 1));
    p.drawPath(outline);
}

void SegmentSwitch::choose(int index)
{
    // Drops indexes outside the list, so Left on the first part and Right on the last do nothing.
    if (index < 0 || index >= parts_.size() || parts_[index].first == current_)
        return;
    current_ = parts_[index].first;
    update();
    if (onChoose_)
        onChoose_(current_);
}

void SegmentSwitch::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    for (int i = 0; i < parts_.size(); ++i)
        if (partRect(i).contains(e->position().toPoint())) {
            choose(i);
            return;
        }
}

void SegmentSwitch::keyPressEvent(QKeyEvent* e)
{
    int at = 0;
    for (int i = 0; i < parts_.size(); ++i)
        if (parts_[i].first == current_)
            at = i;
    switch (e->key()) {
    case Qt::Key_Left:
        choose(at - 1);
        break;
    case Qt::Key_Right:
        choose(at + 1);
        break;
    case Qt::Key_Space:
        // Space wraps round: from the second of two parts, (1 + 1) % 2 = 0.
        choose((at + 1) % std::max<int>(1, int(parts_.size())));
        break;
    default:
        QWidget::keyPressEvent(e);
        return;
    }
    e->accept();
}
