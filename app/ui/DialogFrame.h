#pragma once
// The frame of a simple dialog (title row with the shared close button over its content) and the shared close
// button itself.
#include "ui/DialogLayer.h"

#include <functional>

class QScrollArea;
class QVBoxLayout;
class IconButton;
class TextView;

// The dialog sheet that holds a widget, or nullptr.
DialogSheet* dialogOf(QWidget* widget);
// Closes the dialog that holds the widget, when there is one and it is still open.
void closeDialogOf(QWidget* widget, std::optional<Json> result = std::nullopt);

// The close icon (size 25, grey). Without an action it closes the dialog that holds it, without a result; outside
// a dialog it does nothing.
IconButton* buildCloseButton(QWidget* context, std::function<void()> action = {});

// A form row: the label at a fixed width, the field, and an optional trailing widget (a link, a unit).
QWidget* labelledRow(QWidget* label, QWidget* field, int labelWidth, QWidget* trailing = nullptr);

// White sheet with rounded corners, used by every dialog of the application.
void styleDialogSheet(DialogSheet* sheet);

// The scrolling body of a dialog: as tall as holder wants while the window has room, else it scrolls (the dialog
// layer never makes a sheet taller than the window), and it brings the focused field into view.
QScrollArea* buildDialogBody(QWidget* holder);

class SimpleDialog : public DialogSheet {
    Q_OBJECT
public:
    explicit SimpleDialog(const QString& title, QWidget* parent = nullptr);
    void setTitle(const QString& title);
    QString title() const;
    QVBoxLayout* contentLayout() const { return content_; }
    IconButton* closeButton() const { return close_; }
    // The content scrolls when the window is too low for it; its trailing row of buttons (the dialog's actions)
    // is lifted below the scrolling part when the dialog is first shown, so it stays in view.
    QScrollArea* body() const { return body_; }

protected:
    bool event(QEvent* event) override;

private:
    void liftActionRow();

    TextView* title_ = nullptr;
    IconButton* close_ = nullptr;
    QVBoxLayout* content_ = nullptr;
    QVBoxLayout* footer_ = nullptr;
    QScrollArea* body_ = nullptr;
    bool lifted_ = false;
};
