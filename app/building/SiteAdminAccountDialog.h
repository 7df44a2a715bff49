#pragma once
// "设置网站后台账号": the administrator account every new site gets for its own back end (user name, password,
// e-mail), remembered for the next installation in "web_install_config" (a protected preference). The
// password is kept only while "保留账号，下次自动填写。" stays ticked.
#include "core/Json.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

class DialogSheet;
class Form;
class FormCheckbox;
class FormTextField;

// The content of the question: the three fields and the remember box, working on its own account map.
class SiteAdminAccountForm : public QWidget {
    Q_OBJECT
public:
    explicit SiteAdminAccountForm(const Json& account, QWidget* parent = nullptr);
    const Json& account() const { return account_; }
    FormTextField* userField() const { return user_; }
    FormTextField* passwordField() const { return password_; }
    FormTextField* emailField() const { return email_; }
    FormCheckbox* rememberBox() const { return remember_; }
    // "保存": validates; closes the dialog with the account when it is acceptable.
    void submit(DialogSheet* dialog);

private:
    Json account_;
    Form* form_ = nullptr;
    FormTextField* user_ = nullptr;
    FormTextField* password_ = nullptr;
    FormTextField* email_ = nullptr;
    FormCheckbox* remember_ = nullptr;
};

// The account map ("a_user", "a_pwd", "a_email", "a_cache"), empty when cancelled. A completed entry is stored
// (its password only while "a_cache" is true).
QCoro::Task<Json> showSiteAdminAccountDialog(QWidget* owner);
// Empty for an acceptable password, else why it is refused.
QString checkSitePasswordStrength(const QString& password);
