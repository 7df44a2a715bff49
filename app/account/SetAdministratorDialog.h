#pragma once
// "设置管理员": creates the first administrator account while a set-up key is held without an administrator,
// then ends the set-up session and starts again at "/" without an access token.
#include "ui/ConfirmDialogs.h"

#include <optional>
#include <qcoro/qcorotask.h>

class Form;

class SetAdministratorDialog : public AlertSheet {
    Q_OBJECT
public:
    explicit SetAdministratorDialog(QWidget* parent = nullptr);
    Form* form() const { return form_; }

private:
    // "保存".
    QCoro::Task<> submit();
    Form* form_ = nullptr;
};

// true after the account was created, false after "取消", nothing when closed otherwise.
QCoro::Task<std::optional<Json>> showSetAdministratorDialog(QWidget* owner);
