#pragma once
// The rows dialogs are made of: a label at the form's label width before its field, and the buttons at the
// bottom right.
#include <QList>
#include <QString>
#include <functional>

class DialogSheet;
class QHBoxLayout;
class QPushButton;
class QVBoxLayout;
class QWidget;

// A plain label (black87, `labelLines` lines at most) before `field`.
QWidget* formRow(const QString& label, QWidget* field, int labelWidth = -1 /* st::formLabelWidth */, int labelLines = 1);
// The buttons right-aligned, st::gap apart.
QHBoxLayout* buildButtonRow(const QList<QPushButton*>& buttons);
void addButtonRow(QVBoxLayout* column, const QList<QPushButton*>& buttons);
// The dialog's main button ("提交", "插入", "翻译"), named "submitButton" for tests.
QPushButton* buildSubmitButton(const QString& text, std::function<void()> action);
// "取消" (named "cancelButton"; the sheet ends with nothing), then the primary action named `actionName`.
QHBoxLayout* buildCancelActionRow(DialogSheet* dialog, const QString& actionText, std::function<void()> action,
                                  const QString& actionName = QStringLiteral("submitButton"));
