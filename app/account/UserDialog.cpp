/*
 * Edits one administrator account or enters a new one, chosen by the record's "id": above 0 means
 * edit. The constructor copies the record into the form's values and swaps a stored password for
 * its clear text, the validators check user name and password, and submit() sends the values as an
 * update or an addition. "取消" and "提交" both finish with the record from resultOf(), so the result
 * alone does not tell whether anything was saved.
 */
#include "account/UserDialog.h"

#include "core/ProtectedField.h"
#include "core/SystemRpc.h"
#include "ui/DialogFrame.h"
#include "ui/DialogRows.h"
#include "ui/Form.h"
#include "ui/FormTextField.h"
#include "ui/Guard.h"
#include "ui/Layouts.h"
#include "ui/Overlay.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The record as the dialog returns it: an edited account's password is not handed back to the page.
Json resultOf(const Json& values)
{
    // With "id" 7 the password is erased; with "id" 0 it stays, because the page fills the next
    // add dialog with it.
    Json out = values;
    if (intOf(out, "id") > 0)
        out.erase("password");
    return out;
}

constexpr int kUserFormWidth = 370;
constexpr int kFormHeight = 200;

} // namespace

UserDialog::UserDialog(const Json& record, QWidget* parent)
    : SimpleDialog(intOf(record, "id") > 0 ? QStringLiteral("编辑用户") : QStringLiteral("添加用户"), parent)
{
    const bool editing = intOf(record, "id") > 0;
    setObjectName(QStringLiteral("userDialog"));
    styleDialogSheet(this);

    form_ = new Form(this);
    form_->setObjectName(QStringLiteral("userForm"));
    Json& values = form_->values();
    // The keys set below need an object, so a record of another kind is replaced by an empty one.
    values = record.is_object() ? record : Json::object();
    values["id"] = intOf(record, "id");
    values["username"] = textOf(record, "username");
    values["email"] = textOf(record, "email");

    // No value here means that decryption failed. A new account's password is taken as it is,
    // since it comes from earlier typing and not from the backend.
    std::optional<QString> password;
    bool undecryptable = false;
    if (editing) {
        const Json* stored = json::find(record, "password");
        password = decryptStoredPassword(stored ? *stored : Json());
        undecryptable = !password;
    } else {
        password = qtextOf(record, "password");
    }
    // Also overwrites the stored form copied with the record. After a failed decryption the value
    // is empty, so a new password has to be typed.
    values["password"] = password ? password->toStdString() : std::string();

    FormTextFieldOptions user = dialogField(QStringLiteral("输入用户名"));
    user.initialText = qtextOf(values, "username");
    user.validator = requireText(form_, "username", QStringLiteral("请输入用户名"));
    auto* userField = form_->add(new FormTextField(user));
    userField->setObjectName(QStringLiteral("usernameField"));

    // A password that cannot be decrypted is never put in the field: sending it back would store the ciphertext.
    FormTextFieldOptions pass =
        dialogField(undecryptable ? QStringLiteral("无法解密，请重新输入密码") : QStringLiteral("输入密码"));
    pass.initialText = password.value_or(QString());
    pass.obscure = true;
    pass.validator = requireText(form_, "password", QStringLiteral("请输入密码"));
    auto* passField = form_->add(new FormTextField(pass));
    passField->setObjectName(QStringLiteral("passwordField"));
    if (QLineEdit* edit = passField->lineEdit())
        edit->setContextMenuPolicy(Qt::NoContextMenu); // no copying the clear text out

    auto* box = new QWidget;
    box->setFixedSize(kUserFormWidth, kFormHeight);
    QVBoxLayout* boxLay = lay::column(box, st::gap);
    boxLay->addWidget(formRow(QStringLiteral("用户名"), userField));
    boxLay->addWidget(formRow(QStringLiteral("密码"), passField));
    boxLay->addStretch(1);
    contentLayout()->addWidget(box);

    QPointer<UserDialog> self(this);
    QPushButton* cancel = buildSecondaryButton(QStringLiteral("取消"), [self] {
        if (self && !self->isFinished())
            self->finish(resultOf(self->form_->values()));
    });
    cancel->setObjectName(QStringLiteral("cancelButton"));
    QPushButton* submit = buildPrimaryButton(QStringLiteral("提交"), [self] {
        if (self)
            launch(self->submit());
    });
    submit->setObjectName(QStringLiteral("submitButton"));
    addButtonRow(contentLayout(), {cancel, submit});
}

QCoro::Task<std::optional<Json>> showUserDialog(QWidget* owner, const Json& record)
{
    co_return co_await dialogs::showSheet(new UserDialog(record), owner);
}

namespace {
QCoro::Task<Json> sendUser(const Json& values)
{
    // An update names the account by "admin_id" and sends the e-mail address back from the record,
    // for the dialog has no field for it.
    if (intOf(values, "id") > 0) {
        Json args = Json::object();
        args["admin_id"] = intOf(values, "id");
        args["username"] = textOf(values, "username");
        args["password"] = textOf(values, "password");
        args["email"] = textOf(values, "email");
        return rpcAdminUpdate(std::move(args));
    }
    // A new account has no id to send and starts with an empty e-mail address.
    Json args = Json::object();
    args["username"] = textOf(values, "username");
    args["password"] = textOf(values, "password");
    args["email"] = "";
    return rpcAdminAdd(std::move(args));
}
} // namespace

QCoro::Task<> UserDialog::submit()
{
    QPointer<UserDialog> self(this);
    if (isFinished() || !form_->validate())
        co_return;
    // A copy, so the result holds what was sent even if the form changes while the reply is
    // awaited.
    const Json values = form_->values();
    Json reply = co_await sendUser(values);
    if (!self)
        co_return;
    if (!isOk(reply))
        showErrorToast(qtextOf(reply, "msg"));
    // Reached after an error too: the message is shown and the dialog still closes. "取消" may have
    // finished it during the wait, hence the test.
    if (!isFinished())
        finish(resultOf(values));
}
