#pragma once
// The frame of a simple dialog (title row with the shared close button over its content) and the shared close
// button itself.
#include "ui/DialogLayer.h"

#include <QMargins>
#include <functional>

class QVBoxLayout;
class IconButton;
class TextView;

// Title: 25 left, 15 top, 5 right (the close button sits near the corner), 15 bottom. Content: 25, 0, 25, 25.
inline const QMargins dialogTitleInsets{25, 15, 5, 15};
inline const QMargins dialogContentInsets{25, 0, 25, 25};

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

class SimpleDialog : public DialogSheet {
    Q_OBJECT
public:
    explicit SimpleDialog(const QString& title, QWidget* parent = nullptr);
    void setTitle(const QString& title);
    QString title() const;
    QVBoxLayout* contentLayout() const { return content_; }
    IconButton* closeButton() const { return close_; }

private:
    TextView* title_ = nullptr;
    IconButton* close_ = nullptr;
    QVBoxLayout* content_ = nullptr;
};
