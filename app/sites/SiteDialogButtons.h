#pragma once
// The bottom row of the site dialogs: "取消" closes without a result, then the primary button.
#include <QString>
#include <functional>

class DialogSheet;
class QHBoxLayout;

QHBoxLayout* cancelSubmitRow(DialogSheet* dialog, std::function<void()> submit,
                             const QString& submitText = QStringLiteral("提交"));
