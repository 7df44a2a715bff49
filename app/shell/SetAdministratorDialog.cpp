/*
 * Builds the form for the administrator account and sends it to the server. The fields' validators
 * check the input and feed the form's values, which submitSetAdministrator sends as one object
 * once validation passes. A refused request leaves the dialog open for another try; a successful
 * one drops the access token, finishes the sheet and restarts at "/". Sheet and form are held
 * weakly because the user can close the dialog while the request is under way.
 */
#include "shell/SetAdministratorDialog.h"

#include "core/AppGlobals.h"
#include "core/Preferences.h"
#include "core/SystemRpc.h"
#include "shell/AppColors.h"
#include "shell/ConfirmDialogs.h"
#include "shell/Form.h"
#include "shell/FormTextField.h"
#include "shell/Guard.h"
#include "shell/Navigator.h"
#include "shell/Overlay.h"
#include "shell/SharedButtons.h"
#include "shell/SharedText.h"

#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The validator is moved into the options before the field is made from them. The order of the
// calls is the order of the fields on screen, and the name serves to find a field later.
FormTextField* addField(Form* form, QVBoxLayout* col, const char* name, const QString& hint, bool obscure,
                        TextValidator validator)
{
    FormTextFieldOptions o;
    o.hint = hint;
    o.obscure = obscure;
    o.keepOwnText = true;
    o.fontSize = 14;
    o.validator = std::move(validator);
    auto* field = form->add(new FormTextField(o));
    field->setObjectName(QString::fromLatin1(name));
    col->addWidget(field);
    col->addSpacing(10);
    return field;
}

} // namespace

AlertSheet* buildSetAdministratorDialog()
{
    auto* sheet = new AlertSheet(closableAlertStyle);
    sheet->setObjectName(QStringLiteral("setAdministratorDialog"));
    // The style rules select by object name, so the selector has to follow the new name or the
    // sheet would lose them.
    sheet->setStyleSheet(
        sheet->styleSheet().replace(QStringLiteral("#alertSheet"), QStringLiteral("#setAdministratorDialog")));
    auto* form = new Form(sheet);
    Json& values = form->values();
    // These three keys are what the server receives, present as empty text from the start. The
    // repeated password has no key, so it is compared here and not sent.
    values = Json{{"username", ""}, {"password", ""}, {"email", ""}};

    QVBoxLayout* col = sheet->contentLayout();
    TextView* title = buildPlainText(QStringLiteral("设置管理员"), {.color = AppColors::black(), .maxLines = 1});
    title->setObjectName(QStringLiteral("setAdministratorTitle"));
    title->setPixelSize(18);
    col->addWidget(title, 0, Qt::AlignHCenter);
    col->addSpacing(15);

    QPointer<Form> f(form);
    addField(form, col, "usernameField", QStringLiteral("用户名"), false,
             requireText(form, "username", QStringLiteral("请输入用户名")));
    addField(form, col, "passwordField", QStringLiteral("密码"), true,
             requireText(form, "password", QStringLiteral("请输入密码")));
    // Starts empty: the repeat must really be typed again.
    addField(form, col, "repeatField", QStringLiteral("再输入一次密码"), true, [f](const QString& t) -> std::optional<QString> {
        if (t.isEmpty())
            return QStringLiteral("请再输入一次密码");
        // Compares with the password held in the form's values, not with the other field's text,
        // so that value must be up to date when this validator runs.
        if (t.toStdString() != textOf(f->values(), "password"))
            return QStringLiteral("两次输入的密码不一致");
        return std::nullopt;
    });
    addField(form, col, "emailField", QStringLiteral("邮箱账号,作为找回密码的依据"), false,
             [f](const QString& t) -> std::optional<QString> {
                 if (t.isEmpty())
                     return QStringLiteral("请输入邮箱");
                 if (!t.contains(u'@'))
                     return QStringLiteral("请输入正确的邮箱账号");
                 // Stored after both tests, so a rejected address leaves the previous value in
                 // place.
                 f->values()["email"] = t.toStdString();
                 return std::nullopt;
             });
    for (FormField* field : form->fields())
        field->setMinimumWidth(300);

    QPointer<AlertSheet> guard(sheet);
    QPushButton* cancel = buildFilledButton(QStringLiteral("取消"), AppColors::grey(), [guard] {
        if (guard && !guard->isFinished())
            guard->finish(Json(false));
    });
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // Saving does not finish the sheet here. submitSetAdministrator does that after a good reply,
    // so the input survives a refusal.
    QPushButton* save = buildFilledButton(QStringLiteral("保存"), AppColors::indigoAccent(), [guard, f] {
        if (guard && f)
            launch(submitSetAdministrator(guard, f));
    });
    save->setObjectName(QStringLiteral("saveButton"));
    sheet->addButton(cancel);
    sheet->addButton(save);
    return sheet;
}

namespace {
// Plain function: the argument copy stays out of the coroutine's await expression.
QCoro::Task<Json> sendAdministrator(const Json& values)
{
    return rpcAdminAdd(values);
}
} // namespace

bool showSetAdministratorDialog(QWidget* context)
{
    Q_UNUSED(context);
    dialogs::showSheet(buildSetAdministratorDialog());
    return true;
}

QCoro::Task<> submitSetAdministrator(AlertSheet* sheetPtr, Form* formPtr)
{
    // Wrapped before the first wait, after which the raw pointers may dangle. Both objects must
    // still be alive at the call itself, as the form is used at once.
    QPointer<AlertSheet> sheet(sheetPtr);
    QPointer<Form> form(formPtr);
    if (!form->validate())
        co_return;
    showLoadingOverlay(QStringLiteral("设置管理员"));
    Json reply = co_await sendAdministrator(form->values());
    if (!isOk(reply)) {
        showErrorToast(qtextOf(reply, "msg"));
        co_return;
    }
    co_await hideLoadingOverlay();
    // Removed before the navigation, so the start at "/" finds no old token.
    if (Preferences* prefs = AppGlobals::appPreferences)
        prefs->remove(QStringLiteral("access_token"));
    // The user may have cancelled during the request. The account exists by then, so the restart
    // below happens whether or not the sheet is still there.
    if (sheet && !sheet->isFinished())
        sheet->finish(Json(true));
    if (Navigator* nav = Navigator::current())
        nav->pushAndClear(QStringLiteral("/"));
}
