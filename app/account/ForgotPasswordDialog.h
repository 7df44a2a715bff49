#pragma once
// "忘记密码": a verification code mailed to the account's address ("captcha.forget.send"), then a new password
// ("admin.forget"). The send link counts down 60 seconds after a code went out.
#include "core/Json.h"
#include "ui/ConfirmDialogs.h"

#include <QTimer>
#include <qcoro/qcorotask.h>

class Form;
class TextView;
class FormTextField;

class ForgotPasswordDialog : public AlertSheet {
    Q_OBJECT
public:
    // Only the record's "username" is used.
    explicit ForgotPasswordDialog(const Json& adminRecord, QWidget* parent = nullptr);
    ~ForgotPasswordDialog() override;

    int resetCountdown() const { return countdown_; }
    bool countdownRunning() const { return timer_.isActive(); }
    const Json& resetForm() const { return values_; }
    TextView* sendLink() const { return sendLink_; }

    QCoro::Task<> sendResetCode();
    QCoro::Task<> submitPasswordReset();

private:
    void tick();
    void redrawSendLink();

    Json values_;
    int countdown_ = 60; // 60: no code waiting
    QTimer timer_;
    Form* form_ = nullptr;
    TextView* sendLink_ = nullptr;
};

// Shows the dialog for the record: true after the password was reset, nothing otherwise (a running countdown
// stops either way).
QCoro::Task<std::optional<Json>> showForgotPasswordDialog(QWidget* owner, const Json& adminRecord);
