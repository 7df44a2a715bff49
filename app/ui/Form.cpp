#include "ui/Form.h"

#include "ui/Overlay.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>

FormField::FormField(QWidget* parent)
    : QWidget(parent)
{
}

bool FormField::validate(bool mayShowMessage)
{
    lastShowed_ = false;
    const std::optional<QString> message = check();
    if (!message) {
        error_ = false;
        applyErrorLook(false);
        emit validated(true);
        return true;
    }
    // A field that has shown its message stays quiet while it keeps the focus; one without the focus speaks again.
    if (spoke_ && !inputHasFocus())
        spoke_ = false;
    // While an overlay is up the failure stays silent, but it is still a failure.
    const bool rule = !spoke_ || (repeatsMessage() && !message->isEmpty());
    if (mayShowMessage && rule && !message->isEmpty() && !isOverlayShowing()) {
        // The field takes the keyboard first, so the overlay hands it back there when the message is tapped
        // away: the submit button clicked a moment ago would swallow the keys typed next.
        if (!inputHasFocus())
            for (QObject* o : watched_)
                if (auto* w = qobject_cast<QWidget*>(o); w && w->isVisible() && w->isEnabled()
                                                          && (w->focusPolicy() & Qt::ClickFocus)) {
                    w->setFocus(Qt::OtherFocusReason);
                    break;
                }
        showMessage(*message);
        lastShowed_ = true;
        spoke_ = true;
    }
    mode_ = Mode::Always;
    error_ = true;
    applyErrorLook(true);
    emit validated(false);
    return false;
}

bool FormField::inputHasFocus() const
{
    for (QObject* o : watched_)
        if (auto* w = qobject_cast<QWidget*>(o); w && w->hasFocus())
            return true;
    return false;
}

void FormField::revalidateAfterChange()
{
    // While the user types the field only turns red or clears: a message would take the focus and swallow the
    // keys that follow. A pick from a list is one change, so a dropdown may still say why.
    if (mode_ == Mode::Always)
        validate(repeatsMessage());
}

void FormField::watchFocus(QWidget* input)
{
    input->installEventFilter(this);
    watched_.append(input);
}

bool FormField::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut && watched_.contains(watched)) {
        // Focus taken by the overlay (a message over the form) or another window is not the user leaving.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        QWidget* now = QApplication::focusWidget();
        bool toOverlay = false;
        for (QWidget* w = now; w && !toOverlay; w = w->parentWidget())
            toOverlay = qobject_cast<OverlayLayer*>(w) != nullptr;
        if (!toOverlay && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            mode_ = Mode::Off;
            spoke_ = false;
            update();
        }
    }
    return QWidget::eventFilter(watched, event);
}

Form::Form(QObject* parent)
    : QObject(parent)
{
}

bool Form::validate()
{
    bool ok = true;
    bool shown = false;
    for (const QPointer<FormField>& f : fields_) {
        if (!f)
            continue;
        if (!f->validate(!shown)) {
            ok = false;
            shown = shown || f->lastShowedMessage();
        }
    }
    return ok;
}

QList<FormField*> Form::fields() const
{
    QList<FormField*> out;
    for (const QPointer<FormField>& f : fields_)
        if (f)
            out.append(f.data());
    return out;
}

TextValidator requireText(Form* form, std::string key, QString message)
{
    return [f = QPointer<Form>(form), key = std::move(key), message = std::move(message)](const QString& t)
               -> std::optional<QString> {
        if (t.isEmpty())
            return message;
        if (f)
            f->values()[key] = t.toStdString();
        return std::nullopt;
    };
}
