#include "ui/FocusRing.h"

#include "ui/Style.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPainter>

namespace {

constexpr int kFocusRingRingGap = 3; // the ring's outer edge stands this far outside the control
constexpr qreal kFocusRingRingWidth = 2;

QPointer<FocusRing>& current()
{
    static QPointer<FocusRing> ring;
    return ring;
}

void dropCurrent()
{
    if (FocusRing* r = current()) {
        current() = nullptr;
        r->hide();
        r->deleteLater();
    }
}

// Watches the application's focus moves; one for the whole run.
class FocusWatcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The widget the ring is drawn in: the target's parent, or an ancestor further up where the parent is too
// tight for the ring (a switch or a box in a holder of its own size would show only a sliver of it). It stops
// at a scroll area's viewport and at the window, whose edges clip what they hold anyway.
QWidget* ringHost(QWidget* target)
{
    QWidget* host = target->parentWidget();
    QRect ring = target->geometry().adjusted(-kFocusRingRingGap, -kFocusRingRingGap, kFocusRingRingGap, kFocusRingRingGap);
    while (host && !host->rect().contains(ring) && !host->isWindow() && host->parentWidget()
           && !qobject_cast<QAbstractScrollArea*>(host->parentWidget())) {
        ring.translate(host->pos());
        host = host->parentWidget();
    }
    return host;
}

} // namespace

bool FocusRing::wantsRing(const QWidget* w)
{
    if (!w || w->focusPolicy() == Qt::NoFocus)
        return false;
    return !qobject_cast<const QLineEdit*>(w) && !qobject_cast<const QAbstractScrollArea*>(w)
        && !qobject_cast<const QComboBox*>(w) && !qobject_cast<const QAbstractSpinBox*>(w);
}

FocusRing::FocusRing(QWidget* target)
    : QWidget(ringHost(target))
    , target_(target)
{
    setObjectName(QStringLiteral("focusRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // The target and the widgets between it and the ring's host: a move of any of them moves the target.
    for (QWidget* w = target; w && w != parentWidget(); w = w->parentWidget())
        w->installEventFilter(this);
    connect(target, &QObject::destroyed, this, [this] {
        hide();
        deleteLater();
    });
    follow();
    show();
}

void FocusRing::follow()
{
    if (!target_ || !target_->isVisible()) {
        hide();
        return;
    }
    const QRect at(target_->mapTo(parentWidget(), QPoint(0, 0)), target_->size());
    const QRect g = at.adjusted(-kFocusRingRingGap, -kFocusRingRingGap, kFocusRingRingGap, kFocusRingRingGap);
    if (geometry() != g)
        setGeometry(g);
    raise();
    if (isHidden())
        show();
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event)
{
    if (watched->isWidgetType()) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            follow();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FocusRing::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(st::indigo, kFocusRingRingWidth));
    p.setBrush(Qt::NoBrush);
    const qreal in = kFocusRingRingWidth / 2;
    p.drawRoundedRect(QRectF(rect()).adjusted(in, in, -in, -in), st::radius + 1, st::radius + 1);
}

FocusRing* FocusRing::shown()
{
    FocusRing* r = current();
    return r && r->isVisible() ? r : nullptr;
}

void FocusRing::focusIn(QWidget* w, Qt::FocusReason why)
{
    if (current() && current()->target() == w)
        return;
    dropCurrent();
    const bool byKeys = why == Qt::TabFocusReason || why == Qt::BacktabFocusReason || why == Qt::ShortcutFocusReason;
    if (byKeys && wantsRing(w) && w->parentWidget())
        current() = new FocusRing(w);
}

void FocusRing::focusOut(QWidget* w, Qt::FocusReason why)
{
    // Leaving for a popup or another window keeps the ring: the focus comes back to the same control.
    if (current() && current()->target() == w && why != Qt::PopupFocusReason && why != Qt::ActiveWindowFocusReason)
        dropCurrent();
}

bool FocusWatcher::eventFilter(QObject* watched, QEvent* event)
{
    if ((event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        const Qt::FocusReason why = static_cast<QFocusEvent*>(event)->reason();
        if (event->type() == QEvent::FocusIn)
            FocusRing::focusIn(w, why);
        else
            FocusRing::focusOut(w, why);
    }
    return false;
}

void FocusRing::install()
{
    static FocusWatcher* watcher = nullptr;
    if (watcher || !qApp)
        return;
    watcher = new FocusWatcher(qApp);
    qApp->installEventFilter(watcher);
}
