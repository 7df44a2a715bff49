#pragma once
// "/login": sign in with an administrator account; a successful sign-in stores the access token and the
// per-sign-in key and starts again at "/". "忘记密码?" opens the maker's page or the local reset dialog.
#include "shell/Page.h"

#include <qcoro/qcorotask.h>

class Form;
class FormTextField;
class PageScaffold;
class QPushButton;
class TextView;

class LoginPage : public Page {
    Q_OBJECT
public:
    explicit LoginPage(QWidget* parent = nullptr);
    QString title() const override;

    QCoro::Task<> submitLogin();
    QCoro::Task<> openPasswordReset();

    const Json& loginForm() const;
    FormTextField* usernameField() const { return username_; }
    FormTextField* passwordField() const { return password_; }
    TextView* forgotLink() const { return forgot_; }
    QPushButton* loginButton() const { return login_; }

private:
    Form* form_ = nullptr;
    FormTextField* username_ = nullptr;
    FormTextField* password_ = nullptr;
    TextView* forgot_ = nullptr;
    QPushButton* login_ = nullptr;
};
