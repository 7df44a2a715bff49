#include "servers/ServerRowActions.h"

#include "ui/IconCatalog.h"

#include <QHash>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace {
const QColor kHoverTint{0, 0, 0, 20}; // as the application's style sheet tints an icon button

// Every row draws the same few icons: one picture each for the whole list. The tool buttons drew their icon a
// pixel in from each side, smoothly scaled down; the strip draws it so too.
const QPixmap& iconPicture(std::uint32_t code, int size, const QColor& color)
{
    static QHash<QString, QPixmap> made;
    const QString key = QStringLiteral("%1/%2/%3").arg(code).arg(size).arg(color.rgba());
    auto it = made.find(key);
    if (it == made.end()) {
        const QPixmap full = icons::pixmap(code, size, color);
        const QSize inner = QSize(size - 2, size - 2) * full.devicePixelRatio();
        QPixmap scaled = full.scaled(inner, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(full.devicePixelRatio());
        it = made.insert(key, scaled);
    }
    return *it;
}
} // namespace

ServerRowActions::ServerRowActions(int iconSize, int gap, QList<Action> actions, QWidget* parent)
    : SheetFree(parent)
    , size_(iconSize)
    , gap_(gap)
    , actions_(std::move(actions))
{
    setMouseTracking(true);
    setFixedSize(sizeHint());
}

QSize ServerRowActions::sizeHint() const
{
    const int n = int(actions_.size());
    return QSize(n * size_ + std::max(0, n - 1) * gap_, size_);
}

QRect ServerRowActions::rectAt(int i) const { return QRect(i * (size_ + gap_), (height() - size_) / 2, size_, size_); }

int ServerRowActions::actionAt(const QPoint& pos) const
{
    for (int i = 0; i < actions_.size(); ++i)
        if (rectAt(i).contains(pos))
            return i;
    return -1;
}

QStringList ServerRowActions::roles() const
{
    QStringList out;
    for (const Action& a : actions_)
        out << a.role;
    return out;
}

QRect ServerRowActions::actionRect(const QString& role) const
{
    for (int i = 0; i < actions_.size(); ++i)
        if (actions_[i].role == role)
            return rectAt(i);
    return {};
}

QString ServerRowActions::tooltipOf(const QString& role) const
{
    for (const Action& a : actions_)
        if (a.role == role)
            return a.tooltip;
    return {};
}

void ServerRowActions::setHovered(int i)
{
    if (i == hovered_)
        return;
    hovered_ = i;
    update();
}

bool ServerRowActions::event(QEvent* e)
{
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        const int i = actionAt(help->pos());
        if (i >= 0 && !actions_[i].tooltip.isEmpty())
            QToolTip::showText(help->globalPos(), actions_[i].tooltip, this, rectAt(i));
        else
            QToolTip::hideText();
        return true;
    }
    return SheetFree::event(e);
}

void ServerRowActions::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < actions_.size(); ++i) {
        const QRect r = rectAt(i);
        if (i == hovered_) {
            p.setPen(Qt::NoPen);
            p.setBrush(kHoverTint);
            p.drawRoundedRect(r, size_ / 2, size_ / 2);
        }
        p.drawPixmap(r.topLeft() + QPoint(1, 1), iconPicture(actions_[i].code, size_, actions_[i].color));
    }
}

void ServerRowActions::mouseMoveEvent(QMouseEvent* e) { setHovered(actionAt(e->position().toPoint())); }
void ServerRowActions::leaveEvent(QEvent*) { setHovered(-1); }

void ServerRowActions::mousePressEvent(QMouseEvent* e)
{
    // Between the icons the press is the row's, which opens the server's sites.
    pressed_ = e->button() == Qt::LeftButton ? actionAt(e->position().toPoint()) : -1;
    e->setAccepted(pressed_ >= 0);
}

void ServerRowActions::mouseReleaseEvent(QMouseEvent* e)
{
    const int i = actionAt(e->position().toPoint());
    const bool pressedHere = pressed_ >= 0;
    const bool tap = e->button() == Qt::LeftButton && i >= 0 && i == pressed_;
    pressed_ = -1;
    // A press between the icons was the row's: so is its release, which completes the row's tap.
    e->setAccepted(pressedHere);
    if (tap && actions_[i].run)
        actions_[i].run(); // may remove the row: nothing of this follows
}
