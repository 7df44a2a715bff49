/*
 * Builds the dialog that adds or edits an administrator account and sends what was typed to the
 * backend. One JSON object inside the Form carries the data: the builder fills it from the record,
 * submitting validates the form and sends a copy of that object, and the dialog finishes with the
 * same values. An "id" above 0 means an existing account throughout: its stored password is
 * decrypted first, it is updated rather than added, and its password is dropped from the result.
 */
#include "shell/UserDialog.h"

#include "core/ProtectedField.h"
#include "core/SystemRpc.h"
#include "shell/DialogFrame.h"
#include "shell/Form.h"
#include "shell/FormTextField.h"
#include "shell/Guard.h"
#include "shell/Overlay.h"
#include "shell/SharedButtons.h"
#include "shell/SharedText.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The record as the dialog returns it: an edited account's password is not handed back to the page.
Json resultOf(const Json& values)
{
    Json out = values;
    // A new account, with id 0, keeps its password in the result.
    if (intOf(out, "id") > 0)
        out.erase("password");
    return out;
}

QWidget* fieldRow(const QString& label, FormTextField* field)
{
    auto* row = new QWidget;
    auto* lay = new QHBoxLayout(row);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    TextView* l = buildPlainText(label, {.color = QColor(0, 0, 0, 0xDD), .maxLines = 1});
    // The fixed width lines the fields up: in the 370 wide box below, each field gets the
    // remaining 300.
    l->setFixedWidth(70);
    lay->addWidget(l, 0, Qt::AlignVCenter);
    lay->addWidget(field, 1);
    return row;
}

} // namespace

// A value that is not a string, or is empty, gives nullopt before any decryption is tried.
std::optional<QString> decryptStoredPassword(const Json& value)
{
    if (!value.is_string() || value.get<std::string>().empty())
        return std::nullopt;
    const Json clear = decryptProtectedField(value, true);
    // The field comes back unchanged when it cannot be decrypted.
    if (!clear.is_string() || clear == value)
        return std::nullopt;
    return QString::fromStdString(clear.get<std::string>());
}

SimpleDialog* buildUserDialog(const Json& record)
{
    const bool editing = intOf(record, "id") > 0;
    auto* dialog = new SimpleDialog(editing ? QStringLiteral("编辑用户") : QStringLiteral("添加用户"));
    dialog->setObjectName(QStringLiteral("userDialog"));
    styleDialogSheet(dialog);

    auto* form = new Form(dialog);
    form->setObjectName(QStringLiteral("userForm"));
    // A reference into the form, so the assignments below set what cancelling and saving later
    // read.
    Json& values = form->values();
    // Keys the dialog does not show are kept and come back in the result; a record that is not an
    // object starts as an empty one.
    values = record.is_object() ? record : Json::object();
    values["id"] = intOf(record, "id");
    values["username"] = textOf(record, "username");
    values["email"] = textOf(record, "email");

    std::optional<QString> password;
    bool undecryptable = false;
    if (editing) {
        const Json* stored = json::find(record, "password");
        // A missing password is passed as a null Json and so counts as undecryptable, just like a
        // failed decryption.
        password = decryptStoredPassword(stored ? *stored : Json());
        undecryptable = !password;
    } else {
        // A new account's password is taken from the record as it stands, without decryption.
        password = qtextOf(record, "password");
    }
    // This also overwrites the ciphertext copied in with the record: when decryption failed, the
    // form holds empty text instead.
    values["password"] = password ? password->toStdString() : std::string();

    QPointer<Form> f(form);
    FormTextFieldOptions user;
    user.hint = QStringLiteral("输入用户名");
    user.initialText = qtextOf(values, "username");
    user.keepOwnText = true;
    user.fontSize = 14;
    user.validator = requireText(f, "username", QStringLiteral("请输入用户名"));
    auto* userField = form->add(new FormTextField(user));
    userField->setObjectName(QStringLiteral("usernameField"));

    FormTextFieldOptions pass;
    // A password that cannot be decrypted is never put in the field: sending it back would store the ciphertext.
    pass.hint = undecryptable ? QStringLiteral("无法解密，请重新输入密码") : QStringLiteral("输入密码");
    pass.initialText = password.value_or(QString());
    pass.obscure = true;
    pass.keepOwnText = true;
    pass.fontSize = 14;
    pass.validator = requireText(f, "password", QStringLiteral("请输入密码"));
    auto* passField = form->add(new FormTextField(pass));
    passField->setObjectName(QStringLiteral("passwordField"));
    if (QLineEdit* edit = passField->lineEdit())
        edit->setContextMenuPolicy(Qt::NoContextMenu); // no copying the clear text out

    auto* box = new QWidget;
    box->setFixedSize(370, 200);
    auto* boxLay = new QVBoxLayout(box);
    boxLay->setContentsMargins(0, 0, 0, 0);
    boxLay->setSpacing(10);
    boxLay->addWidget(fieldRow(QStringLiteral("用户名"), userField));
    boxLay->addWidget(fieldRow(QStringLiteral("密码"), passField));
    boxLay->addStretch(1);
    dialog->contentLayout()->addWidget(box);

    // The button handlers hold guarded pointers, which turn null once the dialog or the form is
    // deleted.
    QPointer<SimpleDialog> guard(dialog);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    QPushButton* cancel = buildSecondaryButton(QStringLiteral("取消"), [guard, f] {
        // Cancelling hands back the form's current values too; the isFinished test keeps a dialog
        // that has already finished from finishing again.
        if (guard && f && !guard->isFinished())
            guard->finish(resultOf(f->values()));
    });
    cancel->setObjectName(QStringLiteral("cancelButton"));
    QPushButton* submit = buildPrimaryButton(QStringLiteral("提交"), [guard, f] {
        if (guard && f)
            launch(saveUser(guard, f));
    });
    submit->setObjectName(QStringLiteral("submitButton"));
    buttons->addWidget(cancel);
    buttons->addWidget(submit);
    dialog->contentLayout()->addLayout(buttons);
    return dialog;
}

QCoro::Task<std::optional<Json>> showUserDialog(QWidget* context, const Json& record)
{
    Q_UNUSED(context);
    // The record is read only here, before the wait; the form then works on its own copy.
    SimpleDialog* dialog = buildUserDialog(record);
    co_return co_await dialogs::showSheet(dialog);
}

namespace {
// Not a coroutine itself: args is filled before the task is returned, so values is not read once
// the caller is waiting.
QCoro::Task<Json> sendUser(const Json& values)
{
    if (intOf(values, "id") > 0) {
        Json args = Json::object();
        args["admin_id"] = intOf(values, "id");
        args["username"] = textOf(values, "username");
        args["password"] = textOf(values, "password");
        args["email"] = textOf(values, "email");
        return rpcAdminUpdate(std::move(args));
    }
    Json args = Json::object();
    args["username"] = textOf(values, "username");
    args["password"] = textOf(values, "password");
    // A new account is sent with an empty email, whatever the form's values hold.
    args["email"] = "";
    return rpcAdminAdd(std::move(args));
}
} // namespace

QCoro::Task<> saveUser(DialogSheet* dialogPtr, Form* formPtr)
{
    // The dialog can be closed and deleted while the reply is awaited, so it is held by a guarded
    // pointer and tested again before it is finished.
    QPointer<DialogSheet> dialog(dialogPtr);
    QPointer<Form> form(formPtr);
    if (!form->validate())
        co_return;
    // A copy taken before the wait, so the request and the result carry the same values even if a
    // field changes meanwhile.
    const Json values = form->values();
    Json reply = co_await sendUser(values);
    // A refusal is only reported; the dialog still finishes below with the values that were sent.
    if (!isOk(reply))
        showErrorToast(qtextOf(reply, "msg"));
    if (dialog && !dialog->isFinished())
        dialog->finish(resultOf(values));
}
