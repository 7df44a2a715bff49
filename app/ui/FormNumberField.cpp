/*
 * Edits a number as text, with two step arrows laid over the right end of the line edit. Typing
 * runs through onEdited, which puts the initial text back when it refuses an edit and otherwise
 * reports the number. The arrows change whole numbers and end in afterStep, which runs the
 * validator and reports without a message. Blank text counts as the minimum on both paths.
 */
#include "ui/FormNumberField.h"

#include "ui/FormTextField.h"
#include "ui/IconCatalog.h"
#include "ui/Layouts.h"
#include "ui/Overlay.h"
#include "ui/Style.h"
#include "ui/SharedButtons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <limits>

std::optional<Json> readNumber(const QString& text)
{
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    static const QRegularExpression decimal(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    const QString t = text.trimmed();
    if (integer.match(t).hasMatch()) {
        bool ok = false;
        const qlonglong v = t.toLongLong(&ok);
        if (ok)
            return Json(std::int64_t(v));
    }
    if (decimal.match(t).hasMatch()) {
        bool ok = false;
        const double v = t.toDouble(&ok);
        if (ok)
            return Json(v);
    }
    return std::nullopt;
}

namespace {

constexpr int kStepsSize = 16; // the up and down arrows
constexpr int kStepsInset = 4; // the arrows' distance from the field's right edge
// The integer of a text, when it is exactly one.
std::optional<std::int64_t> integerOf(const QString& text)
{
    // Unlike readNumber this has no fallback to a double: "1.5" and integers beyond 64 bits give
    // nothing.
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    const QString t = text.trimmed();
    if (!integer.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return std::int64_t(v);
}
double asDouble(const Json& n) { return n.is_number_integer() ? double(n.get<std::int64_t>()) : n.get<double>(); }
} // namespace

FormNumberField::FormNumberField(const FormNumberFieldOptions& options, QWidget* parent)
    : FormField(parent)
    , options_(options)
    , initialText_(options.initialText)
{
    setObjectName(QStringLiteral("formNumberField"));
    // The step arrows lie inside the field's right end; the text stops short of them.
    QGridLayout* grid = lay::grid(this);
    line_ = new QLineEdit(this);
    line_->setMaxLength(std::numeric_limits<int>::max()); // not Qt's silent cut at 32767 characters
    line_->setPlaceholderText(options.hint);
    line_->setText(options.initialText);
    QMargins pad = st::fieldPadding;
    pad.setRight(pad.right() + kStepsSize);
    makeOutlined(line_, pad, st::textBody);
    // Without tracking, moves arrive only while a button is held, and a pointer hidden by typing
    // would not come back on a plain move.
    line_->setMouseTracking(true);
    line_->installEventFilter(this);
    // textEdited comes from the user's edits, not from setText, so a text put back by onEdited
    // does not call it again.
    connect(line_, &QLineEdit::textEdited, this, [this] { onEdited(); });
    grid->addWidget(line_, 0, 0);
    auto* steps = new QWidget(this);
    steps->setObjectName(QStringLiteral("steps"));
    QVBoxLayout* col = lay::column(steps);
    col->setContentsMargins(0, 0, kStepsInset, 0);
    up_ = buildIconButton(icon::arrowDropUp, [this] { stepUp(); }, {.size = kStepsSize});
    down_ = buildIconButton(icon::arrowDropDown, [this] { stepDown(); }, {.size = kStepsSize});
    up_->setObjectName(QStringLiteral("stepUp"));
    down_->setObjectName(QStringLiteral("stepDown"));
    col->addWidget(up_);
    col->addWidget(down_);
    grid->addWidget(steps, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    if (options.width)
        setFixedWidth(*options.width);
    watchFocus(line_);
}

QString FormNumberField::text() const { return line_->text(); }

void FormNumberField::setText(const QString& text)
{
    line_->setText(text);
    line_->setCursorPosition(int(text.size()));
}

void FormNumberField::syncFrom(const QString& initialText)
{
    if (options_.keepOwnText)
        return;
    // Kept even when the text is equal, as a refused edit goes back to it. An equal text is not
    // set again, since that would move the cursor to the end.
    initialText_ = initialText;
    if (text() != initialText)
        setText(initialText);
}

Json FormNumberField::value() const
{
    const QString t = text().trimmed().isEmpty() ? QString::number(options_.minimum) : text();
    return readNumber(t).value_or(Json(std::int64_t(options_.minimum)));
}

void FormNumberField::onEdited()
{
    const QString t = text().trimmed().isEmpty() ? QString::number(options_.minimum) : text();
    const std::optional<Json> n = readNumber(t);
    if (!n) {
        setText(initialText_);
        showInfoToast(QStringLiteral("请勿输入非数字的其它字符"));
        return;
    }
    if (options_.minimum != 0 && asDouble(*n) < options_.minimum) {
        setText(initialText_);
        showInfoToast(QStringLiteral("不能小于") + QString::number(options_.minimum));
        return;
    }
    setPointerHidden(true);
    if (options_.onChange)
        options_.onChange(*n);
    revalidateAfterChange();
}

void FormNumberField::stepUp()
{
    const std::int64_t v = integerOf(text()).value_or(0);
    setText(QString::number(v + 1));
    afterStep();
}

void FormNumberField::stepDown()
{
    // Without a whole number in the field the count starts one above the minimum, so the step
    // lands on it: with minimum 1, "2.5" becomes 2 and then 1. This also makes sure that the
    // integerOf below has a value.
    if (!integerOf(text()))
        setText(QString::number(std::int64_t(options_.minimum) + 1));
    const std::int64_t v = *integerOf(text());
    if (v <= options_.minimum)
        return;
    setText(QString::number(v - 1));
    afterStep();
}

// Runs the validator in either mode, while typing does so only in mode Always. It does not go
// through validate(), so no validated signal is sent and the mode stays as it was.
void FormNumberField::afterStep()
{
    const Json n = value();
    // The validator stores the stepped value; its message is not shown here.
    std::optional<QString> message;
    if (options_.validator)
        message = options_.validator(n);
    if (validationMode() == Mode::Always)
        applyErrorLook(bool(message));
    if (options_.onChange)
        options_.onChange(n);
}

bool FormNumberField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == line_ && (event->type() == QEvent::MouseMove || event->type() == QEvent::MouseButtonRelease))
        setPointerHidden(false);
    // The base class must see these events too: it notices there that the focus has left and turns
    // the mode off.
    return FormField::eventFilter(watched, event);
}

void FormNumberField::setPointerHidden(bool hidden)
{
    pointerHidden_ = hidden;
    line_->setCursor(hidden ? Qt::BlankCursor : Qt::IBeamCursor);
}

std::optional<QString> FormNumberField::check()
{
    if (!options_.validator)
        return std::nullopt;
    // The validator gets the number, not the text: with minimum 1 a blank field is checked as 1.
    return options_.validator(value());
}

void FormNumberField::showMessage(const QString& message) { showErrorToast(message); }

void FormNumberField::applyErrorLook(bool error)
{
    line_->setProperty("error", error);
    repolish(line_);
}
