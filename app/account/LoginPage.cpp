/*
 * Signs an administrator in and then starts over at the home page. The form keeps the two values;
 * submitting validates them, sends them, and gives a good reply to the session before navigating.
 * The link for a forgotten password is settled once, at construction, from the app configuration.
 * The page may go while a request runs, so both coroutines hold a guarded pointer to it and take
 * the loading overlay down before their next step.
 */
#include "account/LoginPage.h"

#include "core/AppGlobals.h"
#include "core/Preferences.h"
#include "core/Session.h"
#include "core/ProtectedField.h"
#include "core/SystemRpc.h"
#include "ui/BrowserLinks.h"
#include "account/ForgotPasswordDialog.h"
#include "ui/Form.h"
#include "ui/FormTextField.h"
#include "ui/Guard.h"
#include "ui/Layouts.h"
#include "shell/Navigator.h"
#include "ui/Overlay.h"
#include "shell/PageScaffold.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kFormWidth = 300; // the fields and the button
constexpr int kHeadingTop = 200;
constexpr int kFieldsTop = 15;
constexpr int kButtonTop = 15;
// The right inset balances the rail, so the column sits in the middle of the window.
const QMargins kBodyInsets{0, 0, st::railWidth, 0};

// Copies both values out of the form before the task is returned, so later edits do not reach the
// running request.
QCoro::Task<Json> sendLogin(const Json& values)
{
    Json args = Json::object();
    args["username"] = textOf(values, "username");
    args["password"] = textOf(values, "password");
    return rpcAdminLogin(std::move(args));
}

// Only a real boolean true counts. A missing entry, 1 or "true" reads as false, which leads to the
// local reset dialog.
bool userApiOpen()
{
    const Json* v = json::find(AppGlobals::appConfig, "open_user_api");
    return v && v->is_boolean() && v->get<bool>();
}

} // namespace

LoginPage::LoginPage(QWidget* parent)
    : Page(parent)
{
    form_ = new Form(this);
    // Set before the fields, which take their initial text from here. requireText() and
    // sendLogin() use the same two keys, so a renamed key has to change there as well.
    form_->values() = Json{{"username", ""}, {"password", ""}};
    QPointer<Form> f(form_);

    FormTextFieldOptions user;
    user.hint = QStringLiteral("用户名");
    user.initialText = qtextOf(form_->values(), "username");
    user.keepOwnText = true;
    user.fontSize = st::textBody;
    user.validator = requireText(f, "username", QStringLiteral("请输入用户名"));
    username_ = form_->add(new FormTextField(user));
    username_->setObjectName(QStringLiteral("usernameField"));

    FormTextFieldOptions pass;
    pass.hint = QStringLiteral("密码");
    pass.initialText = qtextOf(form_->values(), "password");
    pass.obscure = true;
    pass.keepOwnText = true;
    pass.fontSize = st::textBody;
    pass.validator = requireText(f, "password", QStringLiteral("请输入密码"));
    password_ = form_->add(new FormTextField(pass));
    password_->setObjectName(QStringLiteral("passwordField"));

    QPointer<LoginPage> self(this);
    // Enter in either field signs in, as the button does.
    for (FormTextField* field : {username_, password_})
        if (QLineEdit* edit = field->lineEdit())
            connect(edit, &QLineEdit::returnPressed, this, [self] {
                // submitLogin() puts the overlay up before it waits, so this test keeps a repeated
                // Enter from starting a second sign-in while the first is under way.
                if (self && !isOverlayShowing())
                    launch(self->submitLogin());
            });

    // Three outcomes: with the flag off the link opens the local dialog; with it on and a site_url
    // set, the link opens the browser; with it on and no site_url, forgot_ stays null and no link
    // is shown.
    if (!userApiOpen()) {
        forgot_ = buildBoldText(QStringLiteral("忘记密码?"), {.onTap = [self] {
            if (self)
                launch(self->openPasswordReset());
        }});
    } else if (const QString site = qtextOf(AppGlobals::appConfig, "site_url"); !site.isEmpty()) {
        // site is captured by value, so the link keeps the address it had when the page was built.
        forgot_ = buildBoldText(QStringLiteral("忘记密码?"), {.onTap = [site] {
            openInBrowser(site + QStringLiteral("?pwd=forget"));
        }});
    }
    if (forgot_)
        forgot_->setObjectName(QStringLiteral("forgotLink"));

    auto* formBox = new QWidget;
    formBox->setObjectName(QStringLiteral("loginForm"));
    formBox->setFixedWidth(kFormWidth);
    QVBoxLayout* fl = lay::column(formBox);
    fl->addSpacing(kFieldsTop);
    fl->addWidget(username_);
    fl->addSpacing(st::gap);
    fl->addWidget(password_);
    fl->addSpacing(st::gap);
    auto* linkRow = new QHBoxLayout;
    linkRow->addStretch(1);
    // Without a link the row is still added and holds only its stretch.
    if (forgot_)
        linkRow->addWidget(forgot_);
    fl->addLayout(linkRow);

    login_ = new QPushButton(QStringLiteral("登 录"));
    login_->setObjectName(QStringLiteral("loginButton"));
    // The button sits outside the form box, so it needs the same width set again to line up with
    // the fields.
    login_->setFixedWidth(kFormWidth);
    login_->setCursor(Qt::PointingHandCursor);
    login_->setProperty("kind", QStringLiteral("login"));
    connect(login_, &QPushButton::clicked, this, [self] {
        if (self)
            launch(self->submitLogin());
    });

    auto* body = new QWidget;
    QVBoxLayout* col = lay::column(body);
    col->setContentsMargins(kBodyInsets);
    col->addSpacing(kHeadingTop);
    col->addWidget(buildSectionHeading(QStringLiteral("登 录")), 0, Qt::AlignHCenter);
    col->addWidget(formBox, 0, Qt::AlignHCenter);
    col->addSpacing(kButtonTop);
    col->addWidget(login_, 0, Qt::AlignHCenter);
    // Takes up the height left over, so the content keeps its fixed distance from the top when the
    // window grows.
    col->addStretch(1);

    frame(body);
}

QString LoginPage::title() const
{
    return QStringLiteral("登录");
}

const Json& LoginPage::loginForm() const
{
    return form_->values();
}

// On a refused or failed sign-in the page stays as it is, so the user can correct the fields and
// try again.
QCoro::Task<> LoginPage::submitLogin()
{
    QPointer<LoginPage> self(this);
    if (!form_->validate())
        co_return;
    showLoadingOverlay(QStringLiteral("登录"));
    Json reply = co_await sendLogin(form_->values());
    if (!isOk(reply)) {
        showInfoToast(qtextOf(reply, "msg"));
        co_return;
    }
    // Awaited, so the session and the navigation change only once the overlay has been dealt with.
    co_await hideLoadingOverlay();
    // Comes before the check on self because the session does not belong to the page: if the page
    // went during the wait, the sign-in still counts and only the navigation is skipped.
    if (!Session::acceptSignIn(reply, Session::AdminRule::Replace)) {
        showErrorToast(QStringLiteral("系统初始化错误02"));
        co_return;
    }
    if (!self)
        co_return;
    // The home page opens with its own rail entry lit, whichever section led to the sign-in.
    AppGlobals::selectedMenuIndex = 0;
    AppGlobals::selectedSubMenuIndex = 0;
    // Nothing may touch the page after this call, since clearing the stack can take this page with
    // it.
    if (Navigator* nav = Navigator::current())
        nav->pushAndClear(QStringLiteral("/"));
}

// Used only for the local dialog. It first asks the backend for the administrator record, so that
// the dialog can open with the user name filled in.
QCoro::Task<> LoginPage::openPasswordReset()
{
    QPointer<LoginPage> self(this);
    showLoadingOverlay();
    Json reply = co_await rpcAdminGet();
    if (!isOk(reply)) {
        showInfoToast(qtextOf(reply, "msg"));
        co_return;
    }
    co_await hideLoadingOverlay();
    // The page may still exist but have been covered or left during the request; the dialog then
    // must not open.
    if (!self || !self->isVisible())
        co_return;
    // Only the user name of the record is used; nothing else of it is kept or shown.
    Json record = Json::object();
    record["username"] = textOf(mapOf(reply, "admin"), "username");
    // record lives in the coroutine's frame, so it lasts for the whole wait. The result is not
    // used: after a reset the user signs in here with the new password.
    co_await showForgotPasswordDialog(self, record);
}
