#pragma once
// "设置管理员": creates the first administrator account while a sign-in key is held without an administrator,
// then starts again at "/" without an access token.
#include "core/Json.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

class AlertSheet;
class Form;

// Shows the dialog and answers true at once, without waiting for it.
bool showSetAdministratorDialog(QWidget* context);
// The dialog, built but not shown (tests).
AlertSheet* buildSetAdministratorDialog();
// The dialog's "保存".
QCoro::Task<> submitSetAdministrator(AlertSheet* sheet, Form* form);
