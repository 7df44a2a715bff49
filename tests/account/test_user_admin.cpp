// User administration through its route: only the main administrator reaches the accounts; passwords are
// decrypted into the dialog only; edit, add and failures against the test backend.
#include "core/AppGlobals.h"
#include "ui/DialogFrame.h"
#include "ui/FormTextField.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "account/UserAdminPage.h"
#include "support/TestBackend.h"
#include "support/TestEnv.h"
#include "support/PageFixture.h"
#include "support/UiTestUtil.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include "support/TestMain.h"

using uitest::typeInto;

// Opens the account page by its route and works it through tiles, buttons and dialogs, comparing
// the requests sent with what the page shows. The tests start signed in as administrator 1 with a
// random session key, and that key also seals the account passwords the backend returns. Most
// replies are scripted before the page opens, because opening it loads the list at once. Saving an
// account closes the dialog and loads the list again, so tests wait for the loading overlay to
// clear before they click.
class UserAdminTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestBackend> backend;
    std::unique_ptr<testenv::Session> session;
    std::unique_ptr<signin::Window> window;
    // The same value is stored as the session key. Passwords sealed with it can be shown in the
    // edit dialog; those sealed with another key cannot.
    QString key;

    Json account(int id, const char* name, const std::string& password) const
    {
        return Json{{"id", id}, {"username", name}, {"password", password}, {"email", std::string(name) + "@x.org"}};
    }
    void scriptList(const Json& list)
    {
        Json r = Json::object();
        r["code"] = 0;
        r["admin_list"] = list;
        backend->script("admin.search", r);
    }
    // Clears the stack as it opens the route, so a second call in one test loads the list again.
    // Returns null if another kind of page is on top or it stays hidden for 10 seconds.
    UserAdminPage* openPage()
    {
        window->nav->pushAndClear("/setting/admin");
        auto* p = window->topAs<UserAdminPage>();
        if (p && !QTest::qWaitFor([p] { return p->isVisible(); }, 10000))
            return nullptr;
        return p;
    }
    // Finds a button by its "role" property, not by its text. Null means the page does not offer
    // that action, which the access test relies on.
    static IconButton* action(UserAdminPage* p, const char* role)
    {
        for (IconButton* b : p->findChildren<IconButton*>())
            if (b->property("role").toString() == role)
                return b;
        return nullptr;
    }
    // Null when no sheet is open or when the top one is of another type, so it can be used
    // directly as a wait condition.
    SimpleDialog* dialog() const { return qobject_cast<SimpleDialog*>(window->topSheet()); }
    static FormTextField* field(QWidget* d, const char* name) { return d->findChild<FormTextField*>(name); }
    static QStringList tileNames(UserAdminPage* p)
    {
        QStringList out;
        for (QWidget* t : p->tiles())
            out << t->findChild<TextView*>("userName")->text();
        return out;
    }

private slots:
    void initTestCase() { testenv::isolate(); }
    // Signs in before the window is built, because the page needs both the main administrator's id
    // and a key. Tests for refused access change these afterwards, before opening the page.
    void init()
    {
        backend = std::make_unique<TestBackend>();
        session = std::make_unique<testenv::Session>(backend->baseUrl());
        AppGlobals::appConfig = Json{{"x", 1}};
        key = crypto::randomHex(32);
        AppGlobals::sessionKey = key;
        AppGlobals::currentAdmin = signin::admin(1, "root");
        window = std::make_unique<signin::Window>();
    }
    void cleanup()
    {
        window.reset();
        session.reset();
        backend.reset();
    }

    void onlyTheMainAdministrator_data();
    void onlyTheMainAdministrator();
    void listsAccountsAsTiles();
    void editSendsTheClearPasswordFromTheDialogOnly();
    void undecryptablePasswordMustBeTypedAgain();
    void addRemembersWhatWasTyped();
    void failuresShowTheMessage();
    void dialogEndsWithItsPage();
    void refreshKeepsTheTiles();
};

void UserAdminTest::dialogEndsWithItsPage()
{
    // A dialog over a page that leaves the stack ends with it: its buttons can no longer send anything.
    scriptList(Json::array({account(2, "amy", signin::seal("pw", key))}));
    UserAdminPage* p = openPage();
    QVERIFY(p);
    QTRY_COMPARE(p->tiles().size(), 1);
    QTRY_VERIFY(!isOverlayShowing());
    QTest::mouseClick(p->tiles()[0], Qt::LeftButton);
    QTRY_VERIFY(dialog());
    // The button may be deleted with its dialog. The guarded pointer lets the test click it if it
    // still exists and skip the click if it does not.
    QPointer<QPushButton> submit = dialog()->findChild<QPushButton*>("submitButton");
    // The home page opened next checks the sign-in, so it gets a signed-in answer and does not
    // turn to the login page.
    backend->script("admin.auth", signin::authReply(1, signin::admin(1, "root"), key));
    window->nav->pushAndClear("/");
    QTRY_VERIFY(window->dialogs->sheets().isEmpty());
    if (submit)
        submit->click();
    // Gives a request caused by the click time to arrive, as the count is 0 at first in either
    // case.
    QTest::qWait(200);
    QCOMPARE(backend->count("admin.update"), 0);
}

// A reload has to update the list in place. Keeping the widget of an unchanged account is checked
// by pointer, since names alone would also match tiles that were rebuilt.
void UserAdminTest::refreshKeepsTheTiles()
{
    scriptList(Json::array({account(2, "amy", "x"), account(3, "bob", "y")}));
    UserAdminPage* p = openPage();
    QVERIFY(p);
    QTRY_COMPARE(p->tiles().size(), 2);
    QTRY_VERIFY(!isOverlayShowing());
    // If the reload deleted the tile, this pointer would become null and the comparison at the end
    // would fail.
    QPointer<QWidget> amy = p->tiles()[0];
    // bob renamed, carl added: amy's tile is the same widget, bob's shows the new name.
    backend->resetScript();
    scriptList(Json::array({account(2, "amy", "x"), account(3, "robert", "y"), account(4, "carl", "z")}));
    // The add dialog's "取消" reloads the list.
    QTest::mouseClick(action(p, "addUser"), Qt::LeftButton);
    QTRY_VERIFY(dialog());
    QTest::mouseClick(dialog()->findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
    QTRY_COMPARE(tileNames(p), (QStringList{"amy", "robert", "carl"}));
    QCOMPARE(p->tiles()[0], amy.data());
}

// Access needs id 1 and a session key together. The first two rows break the id and the last one
// the key.
void UserAdminTest::onlyTheMainAdministrator_data()
{
    QTest::addColumn<int>("adminId");
    QTest::addColumn<bool>("key");
    QTest::newRow("another administrator") << 2 << true;
    QTest::newRow("first run, no administrator") << 0 << true;
    QTest::newRow("main id without a sign-in key") << 1 << false;
}

void UserAdminTest::onlyTheMainAdministrator()
{
    QFETCH(int, adminId);
    // This flag hides the member of the same name for the rest of the test; false means the
    // session key set in init is cleared.
    QFETCH(bool, key);
    AppGlobals::currentAdmin = signin::admin(adminId, "amy");
    if (!key)
        AppGlobals::sessionKey.clear();
    scriptList(Json::array({account(1, "root", "x")}));
    UserAdminPage* p = openPage();
    QVERIFY(p);
    QVERIFY(p->findChild<QWidget*>("notAllowed"));
    QVERIFY(!action(p, "addUser"));
    QVERIFY(action(p, "signOut"));
    // Waits for a search request that must not come: the wait running out after 300 ms is the good
    // result. Hiding the tiles while still loading the accounts would fail here.
    QVERIFY(!QTest::qWaitFor([&] { return backend->count("admin.search") > 0; }, 300));
    QVERIFY(p->tiles().isEmpty());
    // The actions refuse as well.
    auto edit = p->editUser(account(1, "root", "x"));
    // Calls the edit action directly, past the missing buttons, and gives a dialog time to appear.
    // The refusal must therefore sit in the action as well as in the page's layout.
    QTest::qWait(100);
    QVERIFY(!window->topSheet());
    // The rail offers no way there.
    QVERIFY(!p->scaffold()->navigation()->userAdminLink());
}

void UserAdminTest::listsAccountsAsTiles()
{
    scriptList(Json::array({account(1, "root", "a"), account(2, "amy", "b"), account(3, "bob", "c")}));
    UserAdminPage* p = openPage();
    QVERIFY(p);
    QTRY_COMPARE(tileNames(p), (QStringList{"root", "amy", "bob"}));
    QTRY_VERIFY(!isOverlayShowing());
    QCOMPARE(p->scaffold()->titleView()->text(), QString("用户管理"));
    QVERIFY(!p->scaffold()->backButton()->isVisible());
    QCOMPARE(action(p, "addUser")->toolTip(), QString("添加用户"));
    QCOMPARE(action(p, "signOut")->toolTip(), QString("退出登陆"));
    for (QWidget* t : p->tiles()) {
        // Sizes settle once the layout has run, so they are waited for. The height is fixed at 60
        // and the width has 200 as its upper limit.
        QTRY_COMPARE(t->height(), 60);
        QTRY_VERIFY(t->width() <= 200);
    }
    QVERIFY(p->scaffold()->navigation()->userAdminLink());

    // Replaces the scripted list but not the recorded requests, which is why the count below is 2
    // and not 1.
    backend->resetScript();
    scriptList(Json::array());
    UserAdminPage* empty = openPage();
    QVERIFY(empty);
    QTRY_COMPARE(backend->count("admin.search"), 2);
    QTRY_VERIFY(!isOverlayShowing());
    QVERIFY(empty->tiles().isEmpty());
}

// Follows one password through the page: sealed in the list, in the clear in the masked field, and
// in the clear in the update request. The list must hold the sealed form before the save and no
// clear text after the reload.
void UserAdminTest::editSendsTheClearPasswordFromTheDialogOnly()
{
    const std::string sealed = signin::seal("amy-pw 9", key);
    scriptList(Json::array({account(1, "root", signin::seal("r", key)), account(2, "amy", sealed)}));
    backend->script("admin.update", signin::failure(0, "ok"));
    UserAdminPage* p = openPage();
    QVERIFY(p);
    QTRY_COMPARE(p->tiles().size(), 2);
    QTRY_VERIFY(!isOverlayShowing());
    QTest::mouseClick(p->tiles()[1], Qt::LeftButton);
    QTRY_VERIFY(dialog());
    SimpleDialog* d = dialog();
    QCOMPARE(d->title(), QString("编辑用户"));
    QCOMPARE(field(d, "usernameField")->text(), QString("amy"));
    QCOMPARE(field(d, "passwordField")->text(), QString("amy-pw 9"));
    QCOMPARE(field(d, "passwordField")->lineEdit()->echoMode(), QLineEdit::Password);
    // The list keeps what the backend sent.
    QCOMPARE(textOf(p->users()[1], "password"), sealed);
    QTest::mouseClick(d->findChild<QPushButton*>("submitButton"), Qt::LeftButton);
    QTRY_COMPARE(backend->count("admin.update"), 1);
    // Submitting an untouched dialog sends the complete account, with the id as admin_id. The
    // password must be the opened text, not the sealed string from the list.
    const auto& r = backend->requests[backend->methods().indexOf("admin.update")];
    QCOMPARE(r.field("admin_id"), QByteArray("2"));
    QCOMPARE(r.field("username"), QByteArray("amy"));
    QCOMPARE(r.field("password"), QByteArray("amy-pw 9"));
    QCOMPARE(r.field("email"), QByteArray("amy@x.org"));
    QTRY_VERIFY(window->dialogs->sheets().isEmpty());
    QTRY_COMPARE(backend->count("admin.search"), 2); // reloaded
    for (const Json& u : p->users())
        QVERIFY(textOf(u, "password") != "amy-pw 9");
}

// The password is sealed with a random other key. The field stays empty with a hint, and
// submitting is refused until something is typed, so neither an empty nor a still sealed password
// is sent.
void UserAdminTest::undecryptablePasswordMustBeTypedAgain()
{
    const std::string otherKey = signin::seal("old", crypto::randomHex(32));
    scriptList(Json::array({account(2, "amy", otherKey)}));
    UserAdminPage* p = openPage();
    QVERIFY(p);
    QTRY_COMPARE(p->tiles().size(), 1);
    QTRY_VERIFY(!isOverlayShowing());
    QTest::mouseClick(p->tiles()[0], Qt::LeftButton);
    QTRY_VERIFY(dialog());
    SimpleDialog* d = dialog();
    FormTextField* pw = field(d, "passwordField");
    QCOMPARE(pw->text(), QString());
    QCOMPARE(pw->lineEdit()->placeholderText(), QString("无法解密，请重新输入密码"));
    QTest::mouseClick(d->findChild<QPushButton*>("submitButton"), Qt::LeftButton);
    QTRY_COMPARE(OverlayLayer::currentText(), QString("请输入密码"));
    // The message alone does not show that nothing was sent, so a stray update gets 100 ms to turn
    // up.
    QTest::qWait(100);
    QCOMPARE(backend->count("admin.update"), 0);
    QVERIFY(uitest::dismissOverlay());
    typeInto(pw, "fresh");
    QTest::mouseClick(d->findChild<QPushButton*>("submitButton"), Qt::LeftButton);
    QTRY_COMPARE(backend->count("admin.update"), 1);
    QCOMPARE(backend->requests[backend->methods().indexOf("admin.update")].field("password"), QByteArray("fresh"));
}

// What was typed for one new account is offered again the next time the add dialog opens, even
// though the first add succeeded.
void UserAdminTest::addRemembersWhatWasTyped()
{
    scriptList(Json::array({account(1, "root", "x")}));
    backend->script("admin.add", signin::failure(0, "ok"));
    UserAdminPage* p = openPage();
    QVERIFY(p);
    QTRY_VERIFY(!isOverlayShowing());
    QTest::mouseClick(action(p, "addUser"), Qt::LeftButton);
    QTRY_VERIFY(dialog());
    SimpleDialog* d = dialog();
    QCOMPARE(d->title(), QString("添加用户"));
    QCOMPARE(field(d, "usernameField")->text(), QString());
    typeInto(field(d, "usernameField"), "carl");
    typeInto(field(d, "passwordField"), "c-pw");
    QTest::mouseClick(d->findChild<QPushButton*>("submitButton"), Qt::LeftButton);
    QTRY_COMPARE(backend->count("admin.add"), 1);
    const auto& r = backend->requests[backend->methods().indexOf("admin.add")];
    QCOMPARE(r.field("username"), QByteArray("carl"));
    QCOMPARE(r.field("password"), QByteArray("c-pw"));
    // An email left empty is still sent as an empty field. Checking that it is present matters, as
    // reading the field alone would not clearly tell absent from empty.
    QVERIFY(r.has("email"));
    QCOMPARE(r.field("email"), QByteArray());
    QTRY_VERIFY(window->dialogs->sheets().isEmpty());
    QTRY_COMPARE(backend->count("admin.search"), 2);

    QTest::mouseClick(action(p, "addUser"), Qt::LeftButton);
    QTRY_VERIFY(dialog());
    QCOMPARE(field(dialog(), "usernameField")->text(), QString("carl"));
    QCOMPARE(field(dialog(), "passwordField")->text(), QString("c-pw"));
    // The close button closes without a result.
    QTest::mouseClick(dialog()->closeButton(), Qt::LeftButton);
    QTRY_VERIFY(window->dialogs->sheets().isEmpty());
}

// Two failures follow each other: the update is refused, then the reload that follows it fails
// too. Both are scripted after the first list has loaded, so that the page has a tile to click.
void UserAdminTest::failuresShowTheMessage()
{
    scriptList(Json::array({account(2, "amy", signin::seal("p", key))}));
    UserAdminPage* p = openPage();
    QVERIFY(p);
    QTRY_COMPARE(p->tiles().size(), 1);
    QTRY_VERIFY(!isOverlayShowing());
    backend->resetScript();
    backend->script("admin.update", signin::failure(-1, "用户名重复"));
    backend->script("admin.search", signin::failure(-1, "读取失败"));
    QTest::mouseClick(p->tiles()[0], Qt::LeftButton);
    QTRY_VERIFY(dialog());
    QTest::mouseClick(dialog()->findChild<QPushButton*>("submitButton"), Qt::LeftButton);
    // The failure is shown and the dialog closes all the same; the failed reload keeps the list.
    QTRY_VERIFY(window->dialogs->sheets().isEmpty());
    QCOMPARE(backend->count("admin.update"), 1);
    // The text waited for is the reload's, which takes the place of the update's 用户名重复 in the
    // overlay. A failed reload must not be taken for an empty list, so the one tile stays.
    QTRY_COMPARE(OverlayLayer::currentText(), QString("读取失败"));
    QCOMPARE(OverlayLayer::currentForm(), QString("error"));
    QCOMPARE(p->tiles().size(), 1);
}

TV_TEST_MAIN(UserAdminTest)
#include "test_user_admin.moc"
