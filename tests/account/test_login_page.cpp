// The login page and the password reset dialog driven through their widgets against the test backend.
#include "building/HomePage.h"
#include "core/AppGlobals.h"
#include "core/Preferences.h"
#include "account/ForgotPasswordDialog.h"
#include "ui/FormTextField.h"
#include "account/LoginPage.h"
#include "ui/SharedText.h"
#include "support/TestBackend.h"
#include "support/TestEnv.h"
#include "support/PageFixture.h"
#include "support/UiTestUtil.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include "support/TestMain.h"

using uitest::typeInto;

// Drives the login page and the reset dialog it opens by typing and clicking, then checks overlay
// texts, requests recorded by the test backend and the global sign-in state. Each test scripts the
// replies it needs, opens the page through the window's navigation and waits with QTRY macros,
// because replies arrive through the event loop. A fresh backend, session and window surround each
// test and data row, while the launcher lives as long as the test object. Replies must be scripted
// before the click that asks for them.
class LoginPageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestBackend> backend;
    // Built from the backend's base URL, so it can exist only after the backend and is torn down
    // before it.
    std::unique_ptr<testenv::Session> session;
    std::unique_ptr<signin::Window> window;
    // Handed to the platform plugins as a plain pointer for the whole run. Its list of launched
    // addresses carries over between tests unless init clears it.
    signin::RecordingLauncher launcher;

    // Returns null when the top page is not a login page or has not become visible within 10
    // seconds. Callers check the result themselves, since QVERIFY returns without a value and does
    // not fit a function that has one.
    LoginPage* openLogin()
    {
        window->nav->replace("/login");
        auto* p = window->topAs<LoginPage>();
        if (p && !QTest::qWaitFor([p] { return p->isVisible(); }, 10000))
            return nullptr;
        return p;
    }
    // Builds the sealed reply to a successful login. The key travels wrapped in uni_key, so a test
    // can compare the key the client ends up with against the plain one it passed in.
    Json loginData(const QString& key) const
    {
        Json inner = Json::object();
        inner["access_token"] = "tok-login";
        inner["uni_key"] = signin::uniKeyFor(key);
        inner["admin"] = signin::admin(1, "root");
        return signin::sealedReply(inner);
    }
    // Opens the reset dialog the way a user does. The link first asks the backend for the
    // administrator, so that reply is scripted before the click, and its username later fills the
    // dialog's name field. Returns null if the page or the sheet does not appear, or if the sheet
    // is of another type.
    ForgotPasswordDialog* openReset()
    {
        Json r = Json::object();
        r["code"] = 0;
        r["admin"] = Json{{"id", 1}, {"username", "root"}, {"password", "x"}, {"email", "r@example.org"}};
        backend->script("admin.get", r);
        LoginPage* p = openLogin();
        if (!p)
            return nullptr;
        QTest::mouseClick(p->forgotLink(), Qt::LeftButton);
        if (!QTest::qWaitFor([&] { return window->topSheet() != nullptr; }, 10000))
            return nullptr;
        return qobject_cast<ForgotPasswordDialog*>(window->topSheet());
    }

private slots:
    void initTestCase()
    {
        testenv::isolate();
        platform::plugins().urlLauncher = &launcher;
    }
    // The plugins hold a plain pointer to a member of this object, so it is withdrawn before the
    // object goes.
    void cleanupTestCase() { platform::plugins().urlLauncher = nullptr; }
    // The order matters: the session needs the backend's address, and the reply for a sign-in
    // check is scripted before a window exists that could ask for it. Status 0 in that reply means
    // nobody is signed in.
    void init()
    {
        backend = std::make_unique<TestBackend>();
        session = std::make_unique<testenv::Session>(backend->baseUrl());
        // Without open_user_api in the configuration, the forgot link takes the local path and
        // opens the dialog, which openReset relies on.
        AppGlobals::appConfig = Json{{"x", 1}};
        backend->script("admin.auth", signin::authReply(0, signin::admin(0), "k"));
        window = std::make_unique<signin::Window>();
        launcher.launched.clear();
    }
    // Takes down in the reverse order of init, so the widgets go while the session and backend
    // they talk to still exist.
    void cleanup()
    {
        window.reset();
        session.reset();
        backend.reset();
    }

    // Qt Test calls a _data slot first and then runs the slot of the same name once per row, with
    // init and cleanup around each row.
    void checksBeforeSending_data();
    void checksBeforeSending();
    void signInStoresTokenAndKey();
    void refusedSignInKeepsThePage();
    void unusableKeyStaysOnThePage();
    void forgotLink_data();
    void forgotLink();
    void resetCodeCountdown();
    void resetCodeFailureAllowsAnotherTry();
    void closingStopsTheCountdown();
    void resetPassword();
};

// The first row leaves both fields empty and expects the username message, which fixes the order
// of the checks: name first, then password.
void LoginPageTest::checksBeforeSending_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    QTest::newRow("nothing") << "" << "" << "请输入用户名";
    QTest::newRow("no password") << "root" << "" << "请输入密码";
}

void LoginPageTest::checksBeforeSending()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, message);
    LoginPage* p = openLogin();
    QVERIFY(p);
    typeInto(p->usernameField(), user);
    typeInto(p->passwordField(), password);
    QTest::mouseClick(p->loginButton(), Qt::LeftButton);
    QTRY_COMPARE(OverlayLayer::currentText(), message);
    QCOMPARE(OverlayLayer::currentForm(), QString("info"));
    // Lets outstanding requests finish before counting. Without it, a count of 0 could merely mean
    // that a wrongly sent login had not arrived yet.
    QVERIFY(uitest::settleRequests());
    QCOMPARE(backend->count("admin.login"), 0);
}

// Follows a sign-in from the Return key to the loaded home page: the stack, the menu selection,
// the fields sent, the key and administrator taken from the reply, and finally what was written to
// disk.
void LoginPageTest::signInStoresTokenAndKey()
{
    const QString key = crypto::randomHex(32);
    // Drops the "nobody signed in" reply from init. Scripted answers are used in order, so the
    // home page's check would otherwise get that one first and lead back to the login page.
    backend->resetScript();
    backend->script("admin.login", loginData(key));
    backend->script("admin.auth", signin::authReply(1, signin::admin(1, "root"), key));
    // Puts a page below the login page, so that a stack of one page later shows that the sign-in
    // cleared the others and did not just replace the top.
    window->nav->replace("/site/host");
    // The server list loads under its loading form, which takes every key until the list has come.
    QTRY_VERIFY(!isOverlayShowing());
    // Reached from another section (the rail lights 文库 with its second entry), the sign-in lands on the home
    // page with its own entry lit.
    AppGlobals::selectedMenuIndex = 2;
    AppGlobals::selectedSubMenuIndex = 1;
    window->nav->push("/login");
    auto* p = window->topAs<LoginPage>();
    QTRY_VERIFY(p->isVisible());
    QVERIFY(!p->scaffold()->header());
    typeInto(p->usernameField(), "root");
    typeInto(p->passwordField(), "pw 1");
    // Submits with Return in the password field. The other tests use the button, so both ways of
    // sending are covered.
    QTest::keyClick(p->passwordField()->lineEdit(), Qt::Key_Return);
    QTRY_VERIFY(window->topAs<HomePage>());
    QTRY_COMPARE(window->nav->pages().size(), 1);
    QCOMPARE(AppGlobals::selectedMenuIndex, 0);
    QCOMPARE(AppGlobals::selectedSubMenuIndex, 0);
    const auto& req = backend->requests[backend->methods().indexOf("admin.login")];
    QCOMPARE(req.field("username"), QByteArray("root"));
    QCOMPARE(req.field("password"), QByteArray("pw 1"));
    QCOMPARE(req.field("version"), QByteArray("26.06.03"));
    QTRY_COMPARE(AppGlobals::sessionKey, key);
    QTRY_COMPARE(textOf(AppGlobals::currentAdmin, "username"), std::string("root"));
    // The new home page checks the sign-in again, with the stored token, and then loads.
    auto* home = window->topAs<HomePage>();
    QVERIFY(home);
    QTRY_VERIFY(home->isLoaded());
    // Takes the last admin.auth, the one made after the login. It must carry the token from the
    // login reply, since the check's own new token is not known until its answer is in.
    const auto& check = backend->requests[backend->methods().lastIndexOf("admin.auth")];
    QCOMPARE(check.field("access_token"), QByteArray("tok-login"));
    // Tokens are kept sealed on disk.
    QTRY_COMPARE(AppGlobals::appPreferences->getText("access_token").value_or(""), "token-" + key.left(6));
    // The check has by now replaced tok-login with its own token, "token-" plus the first six
    // characters of the key. The raw file is searched for both, so neither the old nor the new one
    // may be readable there.
    const QString token = AppGlobals::appPreferences->getText("access_token").value_or("");
    QFile file(AppGlobals::appPreferences->path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray disk = file.readAll();
    QVERIFY(!disk.contains("tok-login"));
    QVERIFY(!disk.contains(token.toUtf8()));
}

// A reply with code -1 shows the backend's message and changes nothing else: the same page object
// stays on top, both fields keep their text and no session key is set.
void LoginPageTest::refusedSignInKeepsThePage()
{
    backend->script("admin.login", signin::failure(-1, "密码错误"));
    LoginPage* p = openLogin();
    QVERIFY(p);
    typeInto(p->usernameField(), "root");
    typeInto(p->passwordField(), "bad");
    QTest::mouseClick(p->loginButton(), Qt::LeftButton);
    QTRY_COMPARE(OverlayLayer::currentText(), QString("密码错误"));
    QCOMPARE(OverlayLayer::currentForm(), QString("info"));
    QCOMPARE(window->top(), p);
    QCOMPARE(p->usernameField()->text(), QString("root"));
    QCOMPARE(p->passwordField()->text(), QString("bad"));
    QVERIFY(AppGlobals::sessionKey.isEmpty());
}

// The login itself succeeds, but its uni_key cannot be turned into a key. The page reports an
// error instead of moving on.
void LoginPageTest::unusableKeyStaysOnThePage()
{
    Json inner = Json{{"access_token", "tok-2"}, {"uni_key", "broken"}, {"admin", signin::admin(1)}};
    backend->script("admin.login", signin::sealedReply(inner));
    LoginPage* p = openLogin();
    QVERIFY(p);
    typeInto(p->usernameField(), "root");
    typeInto(p->passwordField(), "pw");
    QTest::mouseClick(p->loginButton(), Qt::LeftButton);
    QTRY_COMPARE(OverlayLayer::currentText(), QString("系统初始化错误02"));
    QCOMPARE(OverlayLayer::currentForm(), QString("error"));
    QCOMPARE(window->top(), p);
    // The token is stored even though the key is unusable, while the current administrator keeps
    // id 0. This pins how far the reply is applied before the key stops it.
    QCOMPARE(AppGlobals::appPreferences->getText("access_token").value_or(""), QString("tok-2"));
    QCOMPARE(intOf(AppGlobals::currentAdmin, "id"), 0);
}

void LoginPageTest::forgotLink_data()
{
    QTest::addColumn<QString>("config");
    QTest::addColumn<QString>("link"); // "" none, "local", or the address opened
    QTest::newRow("default") << "{}" << "local";
    // Only a JSON true switches to the site's own reset page. The number 1 does not count, so the
    // link stays local although a site is configured.
    QTest::newRow("user api not boolean") << R"({"open_user_api": 1, "site_url": "https://m.example/"})" << "local";
    QTest::newRow("user api, no site") << R"({"open_user_api": true, "site_url": ""})" << "";
    QTest::newRow("user api and site") << R"({"open_user_api": true, "site_url": "https://m.example/u"})"
                                       << "https://m.example/u?pwd=forget";
}

// Covers three outcomes: no link at all, the local path that asks the backend, and an address
// given to the launcher. The first two must open no address, and the last must send no admin.get.
void LoginPageTest::forgotLink()
{
    QFETCH(QString, config);
    QFETCH(QString, link);
    AppGlobals::appConfig = *json::parse(config.toStdString());
    // Makes the local path end in a message instead of a dialog, which is enough to show that the
    // backend was asked.
    backend->script("admin.get", signin::failure(-1, "未找到管理员"));
    LoginPage* p = openLogin();
    QVERIFY(p);
    QCOMPARE(bool(p->forgotLink()), !link.isEmpty());
    if (link.isEmpty())
        return;
    QCOMPARE(p->forgotLink()->text(), QString("忘记密码?"));
    QTest::mouseClick(p->forgotLink(), Qt::LeftButton);
    if (link == "local") {
        QTRY_COMPARE(OverlayLayer::currentText(), QString("未找到管理员"));
        QCOMPARE(OverlayLayer::currentForm(), QString("info"));
        QVERIFY(launcher.launched.isEmpty());
    } else {
        QTRY_COMPARE(launcher.launched.value(0).toString(), link);
        QVERIFY(uitest::settleRequests());
        QCOMPARE(backend->count("admin.get"), 0);
    }
}

// Walks through sending a reset code: an empty name is refused, a sent code starts the countdown,
// and a click during the countdown shows the remaining wait without a second request.
void LoginPageTest::resetCodeCountdown()
{
    Json sent = Json::object();
    sent["code"] = 0;
    sent["to"] = "r***@example.org";
    backend->script("captcha.forget.send", sent);
    ForgotPasswordDialog* d = openReset();
    QVERIFY(d);
    auto* user = d->findChild<FormTextField*>("usernameField");
    // The name arrives from the admin.get reply scripted in openReset. Waiting for it here keeps a
    // late fill from overwriting what is typed next.
    QTRY_COMPARE(user->text(), QString("root"));
    QCOMPARE(d->sendLink()->text(), QString("发送邮箱验证码"));
    // A cleared name counts at once, before any validation.
    typeInto(user, "");
    QTest::mouseClick(d->sendLink(), Qt::LeftButton);
    QTRY_COMPARE(OverlayLayer::currentText(), QString("请输入用户名"));
    QCOMPARE(OverlayLayer::currentForm(), QString("error"));
    QVERIFY(uitest::dismissOverlay());
    typeInto(user, "root");
    QTest::mouseClick(d->sendLink(), Qt::LeftButton);
    QTRY_COMPARE(OverlayLayer::currentText(), QString("验证码已发送至：r***@example.org"));
    QCOMPARE(backend->requests.last().field("username"), QByteArray("root"));
    QTRY_VERIFY(d->countdownRunning());
    QVERIFY(uitest::dismissOverlay());
    // The countdown starts at 60, so its first tick shows 59.
    QTRY_COMPARE(d->sendLink()->text(), QString("重新获取(59s)"));
    QTest::mouseClick(d->sendLink(), Qt::LeftButton);
    // Time passes between the click and the check, so just the tens digit is fixed: 请58s后重试 and
    // 请57s后重试 both pass.
    QTRY_VERIFY(OverlayLayer::currentText().startsWith("请5"));
    QVERIFY(OverlayLayer::currentText().endsWith("s后重试"));
    QCOMPARE(backend->count("captcha.forget.send"), 1);
}

// A failed send must leave the link usable. No countdown starts, the label stays as it was, and a
// second click reaches the backend, giving a count of 2.
void LoginPageTest::resetCodeFailureAllowsAnotherTry()
{
    backend->script("captcha.forget.send", signin::failure(-1, "邮件发送失败"));
    ForgotPasswordDialog* d = openReset();
    QVERIFY(d);
    QTest::mouseClick(d->sendLink(), Qt::LeftButton);
    QTRY_COMPARE(OverlayLayer::currentText(), QString("邮件发送失败"));
    QCOMPARE(OverlayLayer::currentForm(), QString("error"));
    QVERIFY(!d->countdownRunning());
    QCOMPARE(d->sendLink()->text(), QString("发送邮箱验证码"));
    QVERIFY(uitest::dismissOverlay());
    QTest::mouseClick(d->sendLink(), Qt::LeftButton);
    QTRY_COMPARE(backend->count("captcha.forget.send"), 2);
}

void LoginPageTest::closingStopsTheCountdown()
{
    backend->script("captcha.forget.send", Json{{"code", 0}, {"to", "x@y"}});
    ForgotPasswordDialog* d = openReset();
    QVERIFY(d);
    QTest::mouseClick(d->sendLink(), Qt::LeftButton);
    QTRY_VERIFY(d->countdownRunning());
    QVERIFY(uitest::dismissOverlay());
    // Closing may delete the dialog. The guarded pointer then reads null, so the check accepts
    // either a deleted dialog or one whose countdown has stopped.
    QPointer<ForgotPasswordDialog> first(d);
    QTest::mouseClick(d->findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
    QTRY_VERIFY(!first || !first->countdownRunning());
    QTRY_VERIFY(window->dialogs->sheets().isEmpty());
    auto* p = window->topAs<LoginPage>();
    QVERIFY(p);
    QTest::mouseClick(p->forgotLink(), Qt::LeftButton);
    QTRY_VERIFY(window->topSheet());
    auto* again = qobject_cast<ForgotPasswordDialog*>(window->topSheet());
    QVERIFY(again);
    // A reopened dialog starts from the full 60 and the plain label, so nothing of the earlier
    // countdown carries over.
    QCOMPARE(again->resetCountdown(), 60);
    QCOMPARE(again->sendLink()->text(), QString("发送邮箱验证码"));
}

// Goes through a reset in three clicks: refused locally for the missing code, refused by the
// backend, then accepted. The name is never typed, as openReset's reply has filled it in.
void LoginPageTest::resetPassword()
{
    ForgotPasswordDialog* d = openReset();
    QVERIFY(d);
    auto* reset = d->findChild<QPushButton*>("resetButton");
    QTest::mouseClick(reset, Qt::LeftButton);
    QTRY_COMPARE(OverlayLayer::currentText(), QString("请输入验证码"));
    QVERIFY(uitest::dismissOverlay());
    QCOMPARE(backend->count("admin.forget"), 0);

    typeInto(d->findChild<FormTextField*>("codeField"), "123456");
    typeInto(d->findChild<FormTextField*>("passwordField"), "new-pw");
    backend->script("admin.forget", signin::failure(-1, "验证码错误"));
    // The two answers are used in the order they are scripted. Code 0 means success, so this
    // helper also builds the accepting reply.
    backend->script("admin.forget", signin::failure(0, "ok"));
    QTest::mouseClick(reset, Qt::LeftButton);
    QTRY_COMPARE(OverlayLayer::currentText(), QString("验证码错误"));
    // A refusal keeps the dialog and its fields, so the next click sends the same values again
    // without retyping.
    QVERIFY(!d->isFinished());
    QVERIFY(uitest::dismissOverlay());
    QTest::mouseClick(reset, Qt::LeftButton);
    QTRY_COMPARE(OverlayLayer::currentText(), QString("密码重置成功"));
    QCOMPARE(OverlayLayer::currentForm(), QString("success"));
    QTRY_VERIFY(window->dialogs->sheets().isEmpty());
    const auto& req = backend->requests.last();
    QCOMPARE(req.method(), QByteArray("admin.forget"));
    QCOMPARE(req.field("username"), QByteArray("root"));
    QCOMPARE(req.field("password"), QByteArray("new-pw"));
    QCOMPARE(req.field("code"), QByteArray("123456"));
}

TV_TEST_MAIN(LoginPageTest)
#include "test_login_page.moc"
