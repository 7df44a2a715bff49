#pragma once
// A form: fields in order and the map their validators fill. No error text ever shows under a field: a failing
// field turns red and its message goes to the overlay, at most one message per submit (the first failing field's),
// and none while another overlay is up. A failing field always keeps the form invalid, overlay or not.
#include "core/Json.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

// Returns a message to refuse the value, or nothing after storing the accepted value.
using TextValidator = std::function<std::optional<QString>(const QString&)>;

class Form;
// The common validator: an empty text fails with message, any other text is stored under key in the form's map.
TextValidator requireText(Form* form, std::string key, QString message);

class FormField : public QWidget {
    Q_OBJECT
public:
    enum class Mode { Off, Always };

    explicit FormField(QWidget* parent = nullptr);
    // Runs the caller's check. On failure the field turns red and, when allowed, no overlay is up and the
    // field's own rule says so, shows the message. Answers whether the value was accepted.
    bool validate(bool mayShowMessage = true);
    Mode validationMode() const { return mode_; }
    bool hasError() const { return error_; }
    // Whether the last validate() put its message into the overlay.
    bool lastShowedMessage() const { return lastShowed_; }

signals:
    void validated(bool accepted);

protected:
    // The caller's validator run with the current value; nothing when there is none or it accepts.
    virtual std::optional<QString> check() = 0;
    // Puts the message into the overlay as this kind of field does (information or error).
    virtual void showMessage(const QString& message) = 0;
    // Whether a field already in mode always shows its message again (dropdowns do).
    virtual bool repeatsMessage() const { return false; }
    // Draws or clears the red accent border.
    virtual void applyErrorLook(bool error) = 0;
    // Validation after a change while in mode always.
    void revalidateAfterChange();
    bool inputHasFocus() const;
    // Leaving input resets the mode to off.
    void watchFocus(QWidget* input);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Mode mode_ = Mode::Off;
    bool error_ = false;
    bool lastShowed_ = false;
    bool spoke_ = false; // shown its message since it last had the focus
    QList<QObject*> watched_;
};

class Form : public QObject {
    Q_OBJECT
public:
    explicit Form(QObject* parent = nullptr);

    // Fields validate in the order they were added (top to bottom).
    template <typename F> F* add(F* field)
    {
        fields_.append(QPointer<FormField>(field));
        return field;
    }
    // Runs every field's validator (each stores its accepted value), shows at most the first failing field's
    // message, and answers whether all fields accepted.
    bool validate();
    QList<FormField*> fields() const;

    // The map the validators fill, keyed as the backend names its fields.
    Json& values() { return values_; }
    const Json& values() const { return values_; }

private:
    QList<QPointer<FormField>> fields_;
    Json values_ = Json::object();
};
