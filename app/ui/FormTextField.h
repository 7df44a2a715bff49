#pragma once
// The shared text field: a dense outlined input whose validator checks and stores, with failures reported as
// information messages in the overlay.
#include "ui/Form.h"

#include <QMargins>

class QLineEdit;
class QPlainTextEdit;
class QFrame;

struct FormTextFieldOptions {
    QString hint;
    bool readOnly = false;
    std::optional<QString> initialText;
    int maxLines = 1; // the height of a multi-line field; never a limit on its text
    bool obscure = false;
    TextValidator validator;
    std::function<void()> onTap;
    std::function<void(const QString&)> onChange;
    // false: every syncFrom() puts the caller's initial text back; true: the initial text is used once.
    bool keepOwnText = false;
    int fontSize = 14;
    std::optional<QMargins> padding; // 15 on every side when none
    // Up to 100 lines inside a bordered, scrolling box of boxHeight and the full width.
    // Typing or pasting past its 100 lines is refused with a message, never cut; texts the program sets are kept.
    bool multilineBox = false;
    int boxHeight = 100;
    std::optional<int> width; // a fixed width, where a page asks for one
    // A multiline box without its line limit (an article's content must never be refused).
    bool unlimitedLines = false;
};

class FormTextField : public FormField {
    Q_OBJECT
public:
    explicit FormTextField(const FormTextFieldOptions& options, QWidget* parent = nullptr);

    QString text() const;
    // Sets the text as a program would (no change action).
    void setText(const QString& text);
    // The caller's redraw: unless the field keeps its own text, its text becomes the given initial text
    // (none leaves it unchanged) with the cursor at the end.
    void syncFrom(const std::optional<QString>& initialText);
    bool isPointerHidden() const { return pointerHidden_; }
    // The input widget that takes typing: a QLineEdit for one line, else a QPlainTextEdit.
    QWidget* input() const;
    QLineEdit* lineEdit() const { return line_; }
    QPlainTextEdit* textEdit() const { return multi_; }
    const QMargins& padding() const { return padding_; }
    // The line limit of typing and pasting, or none.
    std::optional<int> lineLimit() const;

protected:
    std::optional<QString> check() override;
    void showMessage(const QString& message) override;
    void applyErrorLook(bool error) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onEdited();
    void setPointerHidden(bool hidden);
    void restyle();

    FormTextFieldOptions options_;
    QMargins padding_;
    QLineEdit* line_ = nullptr;
    QPlainTextEdit* multi_ = nullptr;
    QFrame* box_ = nullptr;
    void placeLineCursor();
    bool programmatic_ = false;
    bool pointerHidden_ = false;
    // The text as last accepted, which a refused edit goes back to.
    QString accepted_;
    int acceptedLines_ = 1;
};

// The style sheet of the outlined inputs (text, number, dropdown): border black45, focus indigo, error red.
void makeOutlined(QWidget* input, const QMargins& padding, int fontSize);
// The options of a dialog's text field: keeps its own text while typing, at the body size.
FormTextFieldOptions dialogField(const QString& hint);
// Applies a changed dynamic property (such as "error") to the widget's style sheet.
void repolish(QWidget* widget);
