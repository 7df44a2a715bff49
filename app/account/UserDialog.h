#pragma once
// "添加用户" / "编辑用户": the user name and password of one administrator account. The dialog works on its own
// copy of the record; a stored password is decrypted into the obscured field only and leaves with the dialog.
#include "ui/DialogFrame.h"

#include <optional>
#include <qcoro/qcorotask.h>

class Form;

class UserDialog : public SimpleDialog {
    Q_OBJECT
public:
    // record: a row of the account list, or the new-account form with "id" 0.
    explicit UserDialog(const Json& record, QWidget* parent = nullptr);
    Form* form() const { return form_; }

private:
    // "提交": validates, sends "admin.update" (id > 0) or "admin.add", and closes the dialog either way.
    QCoro::Task<> submit();
    Form* form_ = nullptr;
};

// The record as typed ("取消", "提交"; an edited account's password is left out), or nothing when the close
// button closed it or its owner went away.
QCoro::Task<std::optional<Json>> showUserDialog(QWidget* owner, const Json& record);

