// The first-run dialog "设置管理员" opened from the rail's account button: its checks, what "admin.add" receives,
// and the fresh start without an access token.
#include "building/HomePage.h"
#include "core/AppGlobals.h"
#include "core/Preferences.h"
#include "ui/ConfirmDialogs.h"
#include "ui/FormTextField.h"
#include "ui/SharedButtons.h"
#include "support/TestBackend.h"
#include "support/TestEnv.h"
#include "support/PageFixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include "support/TestMain.h"

using signin::FramedPage;

// Each test gets its own backend, session and window, and reaches the dialog by clicking the
// account button as a user would. The tests cover input refused before sending, a successful
// set-up, and a refusal by the backend.
class FirstRunTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestBackend> backend;
    std::unique_ptr<testenv::Session> session;
    std::unique_ptr<signin::Window> window;

    // Gives null when the page or the dialog does not appear within ten seconds, so callers verify
    // the result before using it.
    DialogSheet* openDialog()
    {
        auto* p = new FramedPage;
        window->nav->pushPage(p);
        if (!QTest::qWaitFor([p] { return p->isVisible(); }, 10000))
            return nullptr;
        QTest::mouseClick(p->nav()->accountButton(), Qt::LeftButton);
        (void)QTest::qWaitFor([this] { return window->topSheet() != nullptr; }, 10000);
        return window->topSheet();
    }
    // A failed QVERIFY here marks the test as failed but only leaves this helper; the calling test
    // runs on. The field is cleared first so that the typed text is its whole content.
    static void fill(DialogSheet* sheet, const char* name, const QString& text)
    {
        auto* f = sheet->findChild<FormTextField*>(name);
        QVERIFY(f);
        f->lineEdit()->setFocus();
        f->lineEdit()->clear();
        uitest::typeText(f->lineEdit(), text);
    }

private slots:
    void initTestCase() { testenv::isolate(); }
    void init()
    {
        backend = std::make_unique<TestBackend>();
        // Needs the backend's address, so the backend is made first.
        session = std::make_unique<testenv::Session>(backend->baseUrl());
        AppGlobals::appConfig = Json{{"x", 1}};
        // Being non-empty at the start, it also gives the later check for an empty key something
        // to prove.
        AppGlobals::sessionKey = crypto::randomHex(32); // a key, but no administrator yet
        backend->script("admin.auth", signin::authReply(0, signin::admin(0), "k"));
        window = std::make_unique<signin::Window>();
    }
    // The reverse of the order in init(): the window goes while the session and the backend it may
    // use still exist.
    void cleanup()
    {
        window.reset();
        session.reset();
        backend.reset();
    }

    void checks_data();
    void checks();
    void createsTheAdministratorAndStartsAgain();
    void refusedKeepsTheDialog();
};

// The rows follow the order of the checks, as only the first failing one is reported: with
// everything empty the message is about the user name. The row with differing passwords has a
// well-formed e-mail, so the mismatch alone can cause its message.
void FirstRunTest::checks_data()
{
    QTest::addColumn<QStringList>("input"); // user name, password, repeat, e-mail
    QTest::addColumn<QString>("message");
    QTest::newRow("all empty") << QStringList{"", "", "", ""} << "请输入用户名";
    QTest::newRow("no password") << QStringList{"root", "", "", ""} << "请输入密码";
    QTest::newRow("no repeat") << QStringList{"root", "pw1", "", ""} << "请再输入一次密码";
    QTest::newRow("repeat differs") << QStringList{"root", "pw1", "pw2", "a@b.c"} << "两次输入的密码不一致";
    QTest::newRow("no e-mail") << QStringList{"root", "pw1", "pw1", ""} << "请输入邮箱";
    QTest::newRow("e-mail without @") << QStringList{"root", "pw1", "pw1", "root.example"} << "请输入正确的邮箱账号";
}

void FirstRunTest::checks()
{
    QFETCH(QStringList, input);
    QFETCH(QString, message);
    DialogSheet* sheet = openDialog();
    QVERIFY(sheet);
    QCOMPARE(sheet->objectName(), QString("setAdministratorDialog"));
    // In the order of the values in each input row, since the loop pairs them by index.
    const char* names[] = {"usernameField", "passwordField", "repeatField", "emailField"};
    for (int i = 0; i < 4; ++i)
        fill(sheet, names[i], input[i]);
    QTest::mouseClick(sheet->findChild<QPushButton*>("saveButton"), Qt::LeftButton);
    QTRY_COMPARE(OverlayLayer::currentText(), message);
    QCOMPARE(OverlayLayer::currentForm(), QString("info"));
    // Gives a request sent by mistake time to arrive; a count of 0 taken at once would prove
    // little.
    QTest::qWait(100);
    QCOMPARE(backend->count("admin.add"), 0);
    QVERIFY(!sheet->isFinished());
}

void FirstRunTest::createsTheAdministratorAndStartsAgain()
{
    // Stored beforehand so that its removal after the set-up can be observed.
    AppGlobals::appPreferences->setText("access_token", "first-run-token");
    // Despite the helper's name this is the accepting reply: code 0 counts as success, while the
    // refusal test uses -1.
    backend->script("admin.add", signin::failure(0, "ok"));
    DialogSheet* sheet = openDialog();
    QVERIFY(sheet);
    // Esc does not end it: there is nothing to go back to before the first administrator exists.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); // handled before keyClick returns
    QVERIFY(!sheet->isFinished());
    QCOMPARE(window->dialogs->sheets().size(), 1);
    fill(sheet, "usernameField", "root");
    fill(sheet, "passwordField", "s3cret");
    fill(sheet, "repeatField", "s3cret");
    fill(sheet, "emailField", "root@example.org");
    QTest::mouseClick(sheet->findChild<QPushButton*>("saveButton"), Qt::LeftButton);
    QTRY_COMPARE(backend->count("admin.add"), 1);
    const TestBackend::Request r = backend->requests[backend->methods().indexOf("admin.add")];
    // The names are compared as an exact list, so an extra field or another order fails the test.
    // The repeated password must not be sent. The access token is taken out first, which leaves
    // open whether it is sent.
    QList<QByteArray> names = r.names();
    names.removeAll("access_token");
    QCOMPARE(names, (QList<QByteArray>{"method", "username", "password", "email"}));
    QCOMPARE(r.field("username"), QByteArray("root"));
    QCOMPARE(r.field("password"), QByteArray("s3cret"));
    QCOMPARE(r.field("email"), QByteArray("root@example.org"));
    // The steps after the reply run through the event loop, so each result is waited for and not
    // read at once.
    QTRY_VERIFY(window->dialogs->sheets().isEmpty());
    QTRY_VERIFY(!AppGlobals::appPreferences->contains("access_token"));
    QTRY_COMPARE(window->nav->pages().size(), 1);
    QTRY_VERIFY(window->topAs<HomePage>() || window->nav->pages().size() == 1);
    // The set-up session ends with its job: no key and no administrator lead into the sections before a sign-in.
    QTRY_VERIFY(AppGlobals::sessionKey.isEmpty());
    QTRY_COMPARE(intOf(AppGlobals::currentAdmin, "id"), 0);
}

// A refusal by the backend shows its own message as an error and leaves the dialog open with the
// input kept, so the user can correct it and try again.
void FirstRunTest::refusedKeepsTheDialog()
{
    backend->script("admin.add", signin::failure(-1, "用户名已存在"));
    DialogSheet* sheet = openDialog();
    QVERIFY(sheet);
    fill(sheet, "usernameField", "root");
    fill(sheet, "passwordField", "pw");
    fill(sheet, "repeatField", "pw");
    fill(sheet, "emailField", "r@x");
    QTest::mouseClick(sheet->findChild<QPushButton*>("saveButton"), Qt::LeftButton);
    QTRY_COMPARE(OverlayLayer::currentText(), QString("用户名已存在"));
    QCOMPARE(OverlayLayer::currentForm(), QString("error"));
    QVERIFY(!sheet->isFinished());
    QCOMPARE(sheet->findChild<FormTextField*>("usernameField")->text(), QString("root"));
    // The alert's own close icon closes it without a result.
    QVERIFY(uitest::dismissOverlay());
    // The cast is unchecked and relies on the dialog being an AlertSheet.
    QTest::mouseClick(static_cast<AlertSheet*>(sheet)->closeIcon(), Qt::LeftButton);
    QTRY_VERIFY(window->dialogs->sheets().isEmpty());
}

TV_TEST_MAIN(FirstRunTest)
#include "test_first_run.moc"
