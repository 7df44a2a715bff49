/*
 * Shows a tick box with an optional label and turns a left click on either, or Space while
 * focused, into a flip of its value. The outer widget filters the events of the box, the label and
 * itself, so this input meets in eventFilter and goes on to flip, which changes the value,
 * repaints and then reports. The box holds no value of its own but asks its owner at each paint,
 * so a change of the value or the disabled flag must be followed by an update of the box.
 */
#include "ui/FormCheckbox.h"

#include "ui/Style.h"
#include "ui/Guard.h"
#include "ui/IconCatalog.h"
#include "ui/Layouts.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace {
constexpr int kFormCheckboxLabelGap = 5; // the box and its label
} // namespace

class FormCheckbox::Box : public SheetFree<QWidget> {
public:
    explicit Box(FormCheckbox* owner, int size)
        : SheetFree(owner)
        , owner_(owner)
    {
        setObjectName(QStringLiteral("checkboxBox"));
        setFixedSize(size, size);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        const bool on = owner_->value();
        const QColor accent = owner_->isDisabled() ? st::grey : st::indigo;
        if (on) {
            p.setPen(Qt::NoPen);
            p.setBrush(accent);
            p.drawRoundedRect(r, 2, 2);
            // The tick is a ninth of the box wide but at least 1.5: a box of 18 gets 2, one of 9
            // gets 1.5 rather than 1.
            QPen tick(Qt::white, qMax(1.5, width() / 9.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            p.setPen(tick);
            const double w = r.width();
            const QPointF a(r.left() + w * 0.22, r.top() + w * 0.52);
            const QPointF b(r.left() + w * 0.42, r.top() + w * 0.72);
            const QPointF c(r.left() + w * 0.80, r.top() + w * 0.30);
            p.drawPolyline(QPolygonF({a, b, c}));
        } else {
            p.setPen(QPen(st::black45, 1));
            p.setBrush(Qt::white);
            p.drawRoundedRect(r, 2, 2);
        }
    }

private:
    FormCheckbox* owner_;
};

FormCheckbox::FormCheckbox(const FormCheckboxOptions& options, QWidget* parent)
    : SheetFree(parent)
    , options_(options)
    , value_(options.value)
    , lastGiven_(options.value)
{
    setObjectName(QStringLiteral("formCheckbox"));
    QHBoxLayout* row = lay::row(this, kFormCheckboxLabelGap);
    box_ = new Box(this, options.size);
    box_->installEventFilter(this);
    row->addWidget(box_, 0, Qt::AlignVCenter);
    if (options.label) {
        options.label->setParent(this);
        options.label->installEventFilter(this);
        options.label->setCursor(Qt::PointingHandCursor);
        options.label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        row->addWidget(options.label, 0, Qt::AlignVCenter);
    }
    row->addStretch(1);
    // Tab reaches the box as it reaches the fields (a click does not take the focus from a field); Space flips it.
    setFocusPolicy(options.disabled ? Qt::NoFocus : Qt::TabFocus);
    installEventFilter(this);
}

// Compares with the value the caller gave last, not with the shown one. Given false and then
// ticked by the user, the box stays ticked when a redraw passes false again. Neither toggled nor
// the callbacks run.
void FormCheckbox::setValue(bool value)
{
    if (value != lastGiven_)
        value_ = value;
    lastGiven_ = value;
    box_->update();
}

void FormCheckbox::setDisabled(bool disabled)
{
    options_.disabled = disabled;
    setFocusPolicy(disabled ? Qt::NoFocus : Qt::TabFocus);
    box_->update();
}

bool FormCheckbox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this && event->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(event);
        // Auto-repeat is left out, so holding Space down flips once.
        if (ke->key() == Qt::Key_Space && !ke->isAutoRepeat() && !options_.disabled) {
            flip();
            return true;
        }
        return false;
    }
    if ((watched == box_ || watched == options_.label) && event->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(event);
        auto* w = static_cast<QWidget*>(watched);
        // Letting the button go outside the widget cancels the click.
        if (me->button() == Qt::LeftButton && w->rect().contains(me->position().toPoint()) && !options_.disabled) {
            flip();
            return true;
        }
    }
    // Taking the press keeps it from going on to the parent widgets, also while disabled.
    if ((watched == box_ || watched == options_.label) && event->type() == QEvent::MouseButtonPress)
        return true;
    return SheetFree::eventFilter(watched, event);
}

void FormCheckbox::flip()
{
    value_ = !value_;
    box_->update();
    emit toggled(value_);
    // onChange may destroy this checkbox, so the value and the awaited action are copied first,
    // and the action starts only if the checkbox still exists.
    const bool v = value_;
    auto awaited = options_.onChangeAwaited;
    QPointer<FormCheckbox> self(this);
    if (options_.onChange)
        options_.onChange(v);
    // Not awaited here: later taps may overtake it, as nothing orders them.
    if (self && awaited)
        launch(awaited(v));
}
