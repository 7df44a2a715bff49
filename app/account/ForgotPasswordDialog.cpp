/*
 * Resets an administrator's password with a mailed code. The user name, code and new password
 * gather in one map: the name is stored on every edit, the other two only when the form is
 * validated. A successful send starts a one-second timer that counts down from 60 and blocks
 * further sends until it ends. Both requests are coroutines that may outlive the dialog, so they
 * check a guarded pointer after the reply before they touch it.
 */
#include "account/ForgotPasswordDialog.h"

#include "core/SystemRpc.h"
#include "ui/DialogFrame.h"
#include "ui/Form.h"
#include "ui/FormTextField.h"
#include "ui/Guard.h"
#include "ui/Layouts.h"
#include "ui/Overlay.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kSideInset = 15;
// Shared by the three rows, so their fields start at the same position.
constexpr int kLabelWidth = 60;
constexpr int kTitleGap = 15;
constexpr int kFormMinWidth = 320;
// Left and right are 0 because the surrounding column already applies kSideInset.
const QMargins kFormInsets{0, 15, 0, 20};

QWidget* forgotPasswordLabelledRow(const QString& label, QWidget* field, QWidget* trailing = nullptr)
{
    return ::labelledRow(buildBoldText(label), field, kLabelWidth, trailing);
}

// Settings common to the three fields. The caller adds the validator, and for the user name also
// onChange, before the field is made.
FormTextFieldOptions fieldOptions(const QString& hint, const QString& initial, bool obscure = false)
{
    FormTextFieldOptions o;
    o.hint = hint;
    o.initialText = initial;
    o.obscure = obscure;
    o.keepOwnText = true;
    o.fontSize = st::textBody;
    return o;
}

// Plain functions: the argument maps stay out of the coroutines' await expressions.
QCoro::Task<Json> sendCode(const std::string& username)
{
    // The name is copied into the map before the task is returned, so the request needs nothing of
    // the caller's string.
    Json args = Json::object();
    args["username"] = username;
    return rpcCaptchaForgetSend(std::move(args));
}

QCoro::Task<Json> sendReset(const Json& values)
{
    // Takes a snapshot of the three values, so edits made while the request runs do not change
    // what was sent.
    Json args = Json::object();
    args["username"] = textOf(values, "username");
    args["password"] = textOf(values, "password");
    args["code"] = textOf(values, "code");
    return rpcAdminForget(std::move(args));
}

} // namespace

ForgotPasswordDialog::ForgotPasswordDialog(const Json& adminRecord, QWidget* parent)
    : AlertSheet(confirmAlertStyle, parent)
{
    setObjectName(QStringLiteral("forgotPasswordDialog"));
    // Filled before the fields are created, because each reads its initial text from here.
    values_ = Json::object();
    values_["username"] = textOf(adminRecord, "username");
    values_["password"] = "";
    values_["code"] = "";
    // One tick per second lets countdown_ be shown as seconds. The timer only starts in
    // sendResetCode(), after a good reply.
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, &ForgotPasswordDialog::tick);
    connect(this, &DialogSheet::finished, this, [this] { timer_.stop(); });

    QVBoxLayout* col = contentLayout();
    col->setContentsMargins(kSideInset, 0, kSideInset, 0);
    TextView* title = buildPlainText(QStringLiteral("忘记密码"), {.color = st::black87, .maxLines = 1});
    title->setObjectName(QStringLiteral("forgotTitle"));
    title->setPixelSize(st::textTitle);
    col->addWidget(title, 0, Qt::AlignHCenter);
    col->addSpacing(kTitleGap);

    form_ = new Form(this);
    FormTextFieldOptions user = fieldOptions(QStringLiteral("请输入用户名"), qtextOf(values_, "username"));
    // The send link reads the user name without validating the form, so each edit must be stored
    // at once.
    user.onChange = [this](const QString& t) { values_["username"] = t.toStdString(); };
    user.validator = [this](const QString& t) -> std::optional<QString> {
        if (t.isEmpty())
            return QStringLiteral("请输入用户名");
        values_["username"] = t.toStdString();
        return std::nullopt;
    };
    auto* userField = form_->add(new FormTextField(user));
    userField->setObjectName(QStringLiteral("usernameField"));

    FormTextFieldOptions code = fieldOptions(QStringLiteral("验证码"), qtextOf(values_, "code"));
    // Validation doubles as storage: a text that passes is written to values_, while an empty one
    // returns its message before values_ is touched.
    code.validator = [this](const QString& t) -> std::optional<QString> {
        if (t.isEmpty())
            return QStringLiteral("请输入验证码");
        values_["code"] = t.toStdString();
        return std::nullopt;
    };
    auto* codeField = form_->add(new FormTextField(code));
    codeField->setObjectName(QStringLiteral("codeField"));

    FormTextFieldOptions pass = fieldOptions(QStringLiteral("请输入新密码"), qtextOf(values_, "password"), true);
    pass.validator = [this](const QString& t) -> std::optional<QString> {
        if (t.isEmpty())
            return QStringLiteral("请输入新密码");
        values_["password"] = t.toStdString();
        return std::nullopt;
    };
    auto* passField = form_->add(new FormTextField(pass));
    passField->setObjectName(QStringLiteral("passwordField"));

    // The callbacks capture this guarded pointer instead of the bare object, so one that runs
    // after the dialog is gone does nothing.
    QPointer<ForgotPasswordDialog> self(this);
    sendLink_ = buildBoldText(QString(), {.onTap = [self] {
        if (self)
            launch(self->sendResetCode());
    }});
    sendLink_->setObjectName(QStringLiteral("sendCodeLink"));
    // The link was created with an empty text; this gives it its first wording and colour.
    redrawSendLink();

    auto* formBox = new QWidget;
    formBox->setMinimumWidth(kFormMinWidth);
    QVBoxLayout* fl = lay::column(formBox, st::gap);
    fl->setContentsMargins(kFormInsets);
    fl->addWidget(forgotPasswordLabelledRow(QStringLiteral("用户名"), userField));
    fl->addWidget(forgotPasswordLabelledRow(QStringLiteral("验证码"), codeField, sendLink_));
    fl->addWidget(forgotPasswordLabelledRow(QStringLiteral("新密码"), passField));
    col->addWidget(formBox);

    QPushButton* cancel = buildFilledButton(QStringLiteral("取消"), st::grey, [self] {
        // Keeps a repeated click from finishing the dialog twice.
        if (self && !self->isFinished())
            self->finish(Json(false));
    });
    cancel->setObjectName(QStringLiteral("cancelButton"));
    QPushButton* reset = buildFilledButton(QStringLiteral("重设密码"), st::indigoAccent, [self] {
        if (self)
            launch(self->submitPasswordReset());
    });
    reset->setObjectName(QStringLiteral("resetButton"));
    addButton(cancel);
    addButton(reset);
}

// Covers a dialog destroyed without finishing, where the handler for finished has not run.
ForgotPasswordDialog::~ForgotPasswordDialog()
{
    timer_.stop();
}

void ForgotPasswordDialog::redrawSendLink()
{
    // 60 means idle. The link therefore keeps its send wording after a code went out until the
    // first tick shows 59.
    if (countdown_ == 60) {
        sendLink_->setText(QStringLiteral("发送邮箱验证码"));
        sendLink_->setColor(st::indigoAccent);
    } else {
        sendLink_->setText(QStringLiteral("重新获取(") + QString::number(countdown_) + QStringLiteral("s)"));
        sendLink_->setColor(st::grey);
    }
}

// Counts 60, 59, down to 1. The next step reaches 0, which is never shown: the timer stops and the
// count returns to 60, so the link is ready again after 60 ticks.
void ForgotPasswordDialog::tick()
{
    --countdown_;
    if (countdown_ <= 0) {
        timer_.stop();
        countdown_ = 60;
    }
    redrawSendLink();
}

QCoro::Task<> ForgotPasswordDialog::sendResetCode()
{
    QPointer<ForgotPasswordDialog> self(this);
    // A code just sent counts as waiting even before the first tick.
    if (countdown_ != 60 || timer_.isActive()) {
        showErrorToast(QStringLiteral("请") + QString::number(countdown_) + QStringLiteral("s后重试"));
        co_return;
    }
    const std::string username = textOf(values_, "username");
    if (username.empty()) {
        showErrorToast(QStringLiteral("请输入用户名"));
        co_return;
    }
    showLoadingOverlay(QStringLiteral("正在发送验证码"));
    Json reply = co_await sendCode(username);
    if (!isOk(reply)) {
        showErrorToast(qtextOf(reply, "msg"));
        co_return;
    }
    // The toasts use only the reply, so they appear even if the dialog was closed meanwhile.
    showInfoToast(QStringLiteral("验证码已发送至：") + qtextOf(reply, "to"));
    if (!self || self->isFinished())
        co_return;
    // Reached only after a good reply, so a failed send can be repeated without waiting.
    self->timer_.start();
}

QCoro::Task<> ForgotPasswordDialog::submitPasswordReset()
{
    QPointer<ForgotPasswordDialog> self(this);
    // Must come before the request: the validators are what put the code and the new password into
    // values_.
    if (!form_->validate())
        co_return;
    Json reply = co_await sendReset(values_);
    if (!isOk(reply)) {
        showErrorToast(qtextOf(reply, "msg"));
        co_return;
    }
    showSuccessToast(QStringLiteral("密码重置成功"));
    // Cancel may have finished the dialog while the request was running.
    if (self && !self->isFinished())
        self->finish(Json(true));
}

QCoro::Task<std::optional<Json>> showForgotPasswordDialog(QWidget* owner, const Json& adminRecord)
{
    // The record is read in the constructor, so the reference is not needed while the dialog is
    // up.
    co_return co_await dialogs::showSheet(new ForgotPasswordDialog(adminRecord), owner);
}
