#pragma once
// The shared questions: a light confirmation and the typed delete confirmation, with the two alert styles that
// other dialogs use too.
#include "ui/DialogLayer.h"
#include "ui/Style.h"

#include <QColor>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QHBoxLayout;
class QPushButton;
class QVBoxLayout;
class IconButton;

struct AlertStyle {
    int entranceMs = st::alertEntranceMs; // slides in from the top
    QColor mask = st::alertMask;          // black87 behind the dialog
    bool closesOnOutsideTap = false;
    bool showCloseIcon = false;      // the alert's own close icon, top right: closes without a result
    bool keepsMargin = true;         // space kept between the dialog and the window edges
};

inline const AlertStyle confirmAlertStyle{};
inline const AlertStyle closableAlertStyle{.showCloseIcon = true, .keepsMargin = false};

// A dialog in an alert style: content column, then the buttons side by side in one row.
class AlertSheet : public DialogSheet {
    Q_OBJECT
public:
    explicit AlertSheet(const AlertStyle& style, QWidget* parent = nullptr);
    QVBoxLayout* contentLayout() const { return content_; }
    // Buttons share the row equally, in the order added.
    void addButton(QPushButton* button);
    IconButton* closeIcon() const { return closeIcon_; }
    const AlertStyle& alertStyle() const { return style_; }
    QColor maskColor() const override { return style_.mask; }
    int entranceMs() const override { return style_.entranceMs; }
    bool closesOnOutsideTap() const override { return style_.closesOnOutsideTap; }

private:
    AlertStyle style_;
    QVBoxLayout* content_ = nullptr;
    QHBoxLayout* buttons_ = nullptr;
    IconButton* closeIcon_ = nullptr;
};

// Receives the dialog so the action can close it (DialogSheet::finish) or leave it open.
using DialogAction = std::function<void(DialogSheet* dialog)>;

struct ConfirmDialogOptions {
    QString title;
    QString message;           // bold, one line, cut with an ellipsis
    QWidget* content = nullptr;
    QString cancelText = QStringLiteral("取消");
    QString confirmText = QStringLiteral("确定");
    DialogAction onCancel;     // none: close with the result false
    bool showClose = false;    // the shared close button at the content's top right
    bool closesOnEscape = true; // false: a question that must be answered with one of its buttons
    // The keyboard starts on the choice that destroys nothing: cancel, or confirm when the cancel button is the
    // destructive way (同时删除服务器 / 仅删除本地).
    bool confirmIsSafe = false;
};

// The question form: true after the confirm button, false after anything else (cancel, Esc, close, the owner
// going away).
QCoro::Task<bool> askConfirmation(QWidget* owner, ConfirmDialogOptions options = {});
// For a question that stays open after the confirm button: it only runs onConfirm, which closes the dialog itself
// when it wants to. Resolves when the dialog has closed, with the result it was closed with.
QCoro::Task<std::optional<Json>> showConfirmDialog(QWidget* owner, DialogAction onConfirm,
                                                   ConfirmDialogOptions options = {});
// The confirmation sheet, built but not shown (for openers that add to it, and for tests).
AlertSheet* buildConfirmDialog(DialogAction onConfirm, const ConfirmDialogOptions& options);

// Asks the user to type "确认删除" before the red "删除" is accepted: true after a confirmation, false after any
// other ending.
QCoro::Task<bool> confirmTypedDelete(QWidget* owner, QString description);
AlertSheet* buildTypedDeleteConfirm(const QString& description);
