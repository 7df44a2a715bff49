#pragma once
// The bottom row of the server dialogs: "取消" (closes without a result) and the dialog's action, right-aligned.
#include <QString>
#include <functional>

class DialogSheet;
class QHBoxLayout;

QHBoxLayout* buildCancelActionRow(DialogSheet* dialog, const QString& actionText, const QString& actionName,
                                  std::function<void()> action);
