#pragma once
// The legal statement the user acknowledges before AI-generated content is created and published automatically.
#include "ui/ConfirmDialogs.h"

#include <QString>
#include <qcoro/qcorotask.h>

// The statement's Markdown text.
QString aiComplianceStatementText();
// The action of "返回": not accepted, close the dialog.
void declineAiComplianceStatement(DialogSheet* dialog);
// True only after "已阅读并承诺承担责任"; "返回", Esc or any other closing gives false.
QCoro::Task<bool> showAiComplianceStatement(QWidget* owner);
// The statement dialog, built but not shown.
AlertSheet* buildAiComplianceStatement();
