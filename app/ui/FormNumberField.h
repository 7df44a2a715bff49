#pragma once
// The shared number field: one-line input with step buttons; never holds a text that does not read as a number,
// and failures are reported as error messages.
#include "ui/Form.h"

class QLineEdit;
class IconButton;

// The value as a JSON number: an integer when the text reads as one, else a decimal number.
using NumberValidator = std::function<std::optional<QString>(const Json&)>;

struct FormNumberFieldOptions {
    QString hint;
    QString initialText; // must be given
    int minimum = 0;     // 0: no lower bound while typing
    NumberValidator validator;
    std::function<void(const Json&)> onChange;
    bool keepOwnText = false;
    std::optional<int> width;
};

// Reads a number, blanks around it ignored; nothing when the text is not an integer or decimal number.
std::optional<Json> readNumber(const QString& text);

class FormNumberField : public FormField {
    Q_OBJECT
public:
    explicit FormNumberField(const FormNumberFieldOptions& options, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    // The caller's redraw, as for the text field; the given text is also what bad input falls back to.
    void syncFrom(const QString& initialText);
    // The value that validation sees: an empty text counts as the minimum.
    Json value() const;
    void stepUp();
    void stepDown();

    QLineEdit* lineEdit() const { return line_; }
    IconButton* upButton() const { return up_; }
    IconButton* downButton() const { return down_; }
    bool isPointerHidden() const { return pointerHidden_; }

protected:
    std::optional<QString> check() override;
    void showMessage(const QString& message) override;
    void applyErrorLook(bool error) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onEdited();
    void afterStep();
    void setPointerHidden(bool hidden);

    FormNumberFieldOptions options_;
    QString initialText_;
    QLineEdit* line_ = nullptr;
    IconButton* up_ = nullptr;
    IconButton* down_ = nullptr;
    bool pointerHidden_ = false;
};
