/*
 * Builds the form that creates the first administrator and sends it when "保存" is tapped. The
 * constructor fills the form's shared values with empty strings, and the fields' validators check
 * against them or write to them, so submit() sends those values only after the whole form has
 * passed. A refused request leaves the dialog open for another try; an accepted one ends the
 * set-up session, finishes the dialog with true and restarts navigation at "/".
 */
#include "account/SetAdministratorDialog.h"

#include "core/AppGlobals.h"
#include "core/Session.h"
#include "core/SystemRpc.h"
#include "ui/Style.h"
#include "ui/ConfirmDialogs.h"
#include "ui/Form.h"
#include "ui/FormTextField.h"
#include "ui/Guard.h"
#include "shell/Navigator.h"
#include "ui/Overlay.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"

#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kSetAdministratorTitleGap = 15;
constexpr int kFieldWidth = 300;

FormTextField* addField(Form* form, QVBoxLayout* col, const char* name, const QString& hint, bool obscure,
                        TextValidator validator)
{
    FormTextFieldOptions o;
    o.hint = hint;
    o.obscure = obscure;
    o.keepOwnText = true;
    o.fontSize = 14;
    o.validator = std::move(validator);
    // The form gets the field first so that validate() covers it; the layout only places it.
    auto* field = form->add(new FormTextField(o));
    field->setObjectName(QString::fromLatin1(name));
    col->addWidget(field);
    col->addSpacing(st::gap);
    return field;
}

} // namespace

SetAdministratorDialog::SetAdministratorDialog(QWidget* parent) : AlertSheet(closableAlertStyle, parent)
{
    setObjectName(QStringLiteral("setAdministratorDialog"));
    // Nothing works before the first administrator exists: the question must be answered.
    setClosesOnEscape(false);
    form_ = new Form(this);
    Json& values = form_->values();
    // The repeated password has no key here: its validator only compares, so the repeat never gets
    // into the request.
    values = Json{{"username", ""}, {"password", ""}, {"email", ""}};

    QVBoxLayout* col = contentLayout();
    TextView* title = buildPlainText(QStringLiteral("设置管理员"), {.color = st::black, .maxLines = 1});
    title->setObjectName(QStringLiteral("setAdministratorTitle"));
    title->setPixelSize(st::textTitle);
    col->addWidget(title, 0, Qt::AlignHCenter);
    col->addSpacing(kSetAdministratorTitleGap);

    QPointer<Form> f(form_);
    addField(form_, col, "usernameField", QStringLiteral("用户名"), false,
             requireText(form_, "username", QStringLiteral("请输入用户名")));
    addField(form_, col, "passwordField", QStringLiteral("密码"), true,
             requireText(form_, "password", QStringLiteral("请输入密码")));
    // Starts empty: the repeat must really be typed again.
    addField(form_, col, "repeatField", QStringLiteral("再输入一次密码"), true, [f](const QString& t) -> std::optional<QString> {
        if (t.isEmpty())
            return QStringLiteral("请再输入一次密码");
        // Compares with the form's "password" value, not with the other field's text, so that
        // value has to be current when this runs. A form that is gone counts as a mismatch.
        if (!f || t.toStdString() != textOf(f->values(), "password"))
            return QStringLiteral("两次输入的密码不一致");
        return std::nullopt;
    });
    addField(form_, col, "emailField", QStringLiteral("邮箱账号,作为找回密码的依据"), false,
             [f](const QString& t) -> std::optional<QString> {
                 if (t.isEmpty())
                     return QStringLiteral("请输入邮箱");
                 // One "@" anywhere is enough here. The address is stored only after both checks,
                 // so a refused text leaves the earlier value in place.
                 if (!t.contains(u'@'))
                     return QStringLiteral("请输入正确的邮箱账号");
                 if (f)
                     f->values()["email"] = t.toStdString();
                 return std::nullopt;
             });
    for (FormField* field : form_->fields())
        field->setMinimumWidth(kFieldWidth);

    // The callbacks hold a guarded pointer, and "取消" finishes the dialog only while it has no
    // answer yet, so a late tap cannot give a second one.
    QPointer<SetAdministratorDialog> self(this);
    QPushButton* cancel = buildFilledButton(QStringLiteral("取消"), st::grey, [self] {
        if (self && !self->isFinished())
            self->finish(Json(false));
    });
    cancel->setObjectName(QStringLiteral("cancelButton"));
    QPushButton* save = buildFilledButton(QStringLiteral("保存"), st::indigoAccent, [self] {
        if (self)
            launch(self->submit());
    });
    save->setObjectName(QStringLiteral("saveButton"));
    addButton(cancel);
    addButton(save);
}

namespace {
// Plain function: the argument copy stays out of the coroutine's await expression.
QCoro::Task<Json> sendAdministrator(const Json& values)
{
    return rpcAdminAdd(values);
}
} // namespace

QCoro::Task<std::optional<Json>> showSetAdministratorDialog(QWidget* owner)
{
    co_return co_await dialogs::showSheet(new SetAdministratorDialog, owner);
}

QCoro::Task<> SetAdministratorDialog::submit()
{
    QPointer<SetAdministratorDialog> self(this);
    if (isFinished() || !form_->validate())
        co_return;
    showLoadingOverlay(QStringLiteral("设置管理员"));
    Json reply = co_await sendAdministrator(form_->values());
    if (!isOk(reply)) {
        showErrorToast(qtextOf(reply, "msg"));
        co_return;
    }
    co_await hideLoadingOverlay();
    // The set-up key leads nowhere once its one job is done: the next step is a real sign-in.
    Session::endSetup();
    // The account exists by now even if the dialog went away during the wait, so only finish()
    // depends on self; the set-up session ends and "/" is opened in both cases.
    if (self && !self->isFinished())
        self->finish(Json(true));
    if (Navigator* nav = Navigator::current())
        nav->pushAndClear(QStringLiteral("/"));
}
