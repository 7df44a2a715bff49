#pragma once
// "添加用户" / "编辑用户": the user name and password of one administrator account. The dialog works on its own
// copy of the record; a stored password is decrypted into the obscured field only and leaves with the dialog.
#include "core/Json.h"

#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

class DialogSheet;
class Form;
class SimpleDialog;

// The dialog for record (a row of the account list, or the new-account form with "id" 0), built but not shown.
SimpleDialog* buildUserDialog(const Json& record);
// Shows it; resolves with the record as typed ("取消", "提交"; an edited account's password is left out), or
// nothing when the close button closed it.
QCoro::Task<std::optional<Json>> showUserDialog(QWidget* context, const Json& record);
// "提交": validates, sends "admin.update" (id > 0) or "admin.add", and closes the dialog either way.
QCoro::Task<> saveUser(DialogSheet* dialog, Form* form);

// The clear text of a protected password; nullopt when it cannot be decrypted with the per-sign-in key.
std::optional<QString> decryptStoredPassword(const Json& value);
