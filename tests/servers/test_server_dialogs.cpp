// The server dialogs driven through their widgets: the edit dialog's checks in order, the key tab, the agreement
// (only its consent button consents), the -10 binding round trip and an undecryptable password; the binding
// dialog's memory of the account; the anti-brute-force defaults, checks and send; the panel login's notice,
// copies and reset.
#include "core/Preferences.h"
#include "servers/Fail2banDialog.h"
#include "servers/PanelAccountBindDialog.h"
#include "servers/PanelLoginInfoDialog.h"
#include "servers/SegmentSwitch.h"
#include "servers/ServerChecks.h"
#include "servers/ServerEditDialog.h"
#include "sites/SiteListPage.h"
#include "ui/FormCheckbox.h"
#include "ui/FocusRing.h"
#include "ui/FormDropdown.h"
#include "ui/FormNumberField.h"
#include "ui/FormTextField.h"
#include "ui/Guard.h"
#include "ui/SharedText.h"
#include "support/PageFixture.h"
#include "support/UiTestUtil.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include "support/TestMain.h"

using uitest::click;
using uitest::typeInto;

namespace {

// Finds a button by its exact text and gives null when there is none. The agreement's buttons are
// reached this way.
QPushButton* buttonText(QWidget* root, const QString& text)
{
    for (QPushButton* b : root->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// Searches from the newest request back, so a method sent twice gives its second request. The
// result points into the backend's list, so it is fetched after the waits, once no further request
// is expected.
const TestBackend::Request* lastOf(const TestBackend& b, const QByteArray& method)
{
    for (auto it = b.requests.rbegin(); it != b.requests.rend(); ++it)
        if (it->method() == method)
            return &*it;
    return nullptr;
}

} // namespace

// The dialogs are coroutines: a test starts one with launch, drives its widgets from outside, and
// learns of its return through result and done. The usual path of the edit dialog is openEdit,
// fillNew, a click on submit, agree, then a wait on done. Each test gets a fresh signed-in window
// and backend from init, so scripts are added before the dialog that uses them is opened.
class ServerDialogsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<signin::SignedIn> f;
    // Holds what the dialog returned. It stays empty until then, so tests check it before reading
    // an id.
    std::optional<Json> result;
    // Set as the last step of the launched coroutine, after result. init() does not reset it, so a
    // test that launches a dialog itself and waits on it sets it to false first, as openEdit does.
    bool done = false;

    // Null when there is no sheet or when the topmost one has another type, so it also tells
    // whether another dialog has come up above the expected one.
    template <typename D> D* top() { return qobject_cast<D*>(f->window->topSheet()); }
    // Gives null after 10 s instead of failing, so each caller checks the pointer before using it.
    template <typename D> D* waitTop()
    {
        (void)QTest::qWaitFor([this] { return top<D>() != nullptr; }, 10000);
        return top<D>();
    }
    // A null value opens the dialog for a new server, a record opens it for editing. The call
    // returns while the dialog is still open, so the coroutine holds its own copy of the values.
    void openEdit(Json values = Json())
    {
        done = false;
        launch([this, values]() -> QCoro::Task<> {
            result = co_await showServerEditDialog(f->window->root.get(), values);
            done = true;
        });
    }
    // Replaces the four texts exactly as given, without trimming, so rows with blanks around a
    // value test the dialog's own handling.
    void fillNew(ServerEditDialog* d, const QString& name, const QString& port, const QString& user, const QString& pw)
    {
        typeInto(d->findChild<FormTextField*>("nameField"), name);
        typeInto(d->findChild<FormTextField*>("portField"), port);
        typeInto(d->findChild<FormTextField*>("userField"), user);
        typeInto(d->findChild<FormTextField*>("passwordField"), pw);
    }
    // Waits for the agreement and clicks the button with the given text; the default consents,
    // "返回" declines. False means the agreement never came. True means the click was made, not that
    // the sheet has already closed.
    bool agree(const QString& choice = QStringLiteral("同意并开始配置"))
    {
        if (!QTest::qWaitFor([this] { return f->window->topSheet() && f->window->topSheet()->objectName() == "serverControlAgreement"; }, 10000))
            return false;
        QTest::mouseClick(buttonText(f->window->topSheet(), choice), Qt::LeftButton);
        return true;
    }

private slots:
    void initTestCase() { testenv::isolate(); }
    void init() { f = std::make_unique<signin::SignedIn>(); result.reset(); }
    void cleanup()
    {
        // The overlay is dismissed while its window still exists; the fixture goes after it.
        uitest::dismissOverlay();
        f.reset();
    }

    void addressChecks_data();
    void addressChecks();
    void editChecksInOrder_data();
    void editChecksInOrder();
    void addSendsTheFormAndReturnsTheHost();
    void keyTabSendsTheKeyPair();
    void tabReachesEveryControlInReadingOrder();
    void agreementOnlyConsentsThroughItsButton_data();
    void agreementOnlyConsentsThroughItsButton();
    void bindingRoundTripOnMinus10();
    void undecryptablePasswordMustBeTypedAgain();
    void editModeLocksThePanelKind();
    void keyPairServerReopensOnTheKeyTab();
    void keyPairHintFollowsTheList_data();
    void keyPairHintFollowsTheList();
    void bindDialogRemembersOnlyWhenTicked();
    void bindDialogChecksAndCancel();
    void fail2banDefaultsAndSend();
    void fail2banChecks_data();
    void fail2banChecks();
    void panelLoginCopiesAndNotice();
    void siteListHookOpensPanelLogin();
    void panelLoginResetRefusedKeepsTheShownLogin();
    void panelPortOfAddresses_data();
    void panelPortOfAddresses();
    void dialogsSurviveBadReplies_data();
    void dialogsSurviveBadReplies();
};

void ServerDialogsTest::addressChecks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::newRow("ipv4") << "10.0.0.1" << true;
    // 256 is above the largest IPv4 part, 255, and the text must not pass as a domain name either.
    QTest::newRow("256 in ipv4") << "256.1.1.1" << false;
    QTest::newRow("domain") << "my-host.example.com" << true;
    QTest::newRow("cjk top label") << "例子.中国" << false; // the labels before the last are ASCII only
    // Together with the row above this places the rule: the last label may be Chinese, the ones
    // before it may not.
    QTest::newRow("ascii then cjk") << "abc.中国" << true;
    QTest::newRow("leading hyphen") << "-a.example.com" << false;
    QTest::newRow("trailing hyphen") << "a-.example.com" << false;
    QTest::newRow("7-letter top label") << "example.abcdefg" << false;
    QTest::newRow("shell text") << "1.1.1.1;reboot" << false;
}

void ServerDialogsTest::addressChecks()
{
    QFETCH(QString, text);
    // QTEST compares the result with the "ok" column of the current row.
    QTEST(validateServerAddress(text), "ok");
}

void ServerDialogsTest::editChecksInOrder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    // With all four fields empty just the address is reported, which shows that it is checked
    // first. In the later rows the fields before the tested one are valid, so the check under test
    // is the first that can fail.
    QTest::newRow("empty address first") << "" << "" << "" << "" << "请输入服务器IP";
    // The blanks are typed around the address but are missing from the message, so the dialog
    // trims before it checks.
    QTest::newRow("bad address") << " 256.1.1.1 " << "22" << "root" << "x" << "服务器IP格式错误:256.1.1.1";
    QTest::newRow("empty port") << "10.0.0.1" << " " << "root" << "x" << "请输入端口";
    QTest::newRow("port 0") << "10.0.0.1" << "0" << "root" << "x" << "端口格式不正确";
    // 70000 is above 65535, the highest port number.
    QTest::newRow("port 70000") << "10.0.0.1" << "70000" << "root" << "x" << "端口格式不正确";
    QTest::newRow("port with text") << "10.0.0.1" << "22;ls" << "root" << "x" << "端口格式不正确";
    QTest::newRow("empty account") << "10.0.0.1" << "22" << "" << "x" << "请输入SSH账号";
    QTest::newRow("account with shell text") << "10.0.0.1" << "22" << "root;id" << "x" << "SSH账号格式不正确";
    // Two blanks count as an empty password here.
    QTest::newRow("empty password") << "10.0.0.1" << "22" << "root" << "  " << "请输入SSH密码";
}

void ServerDialogsTest::editChecksInOrder()
{
    QFETCH(QString, name);
    QFETCH(QString, port);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, message);
    openEdit();
    auto* d = waitTop<ServerEditDialog>();
    QVERIFY(d);
    fillNew(d, name, port, user, password);
    click(d->findChild<QPushButton*>("submitButton"));
    QTRY_COMPARE(OverlayLayer::currentText(), message);
    // Gives an agreement that should not appear the time to appear before the next line looks for
    // it.
    QTest::qWait(100);
    QCOMPARE(top<ServerEditDialog>(), d); // no agreement asked, nothing sent
    QCOMPARE(f->backend.count("host.add"), 0);
}

void ServerDialogsTest::addSendsTheFormAndReturnsTheHost()
{
    // The "host" object of this reply is what the dialog must return, so its id 5 is checked in
    // result.
    f->backend.script("host.add", Json{{"code", 0}, {"host", {{"id", 5}, {"name", "10.0.0.1"}}}});
    openEdit();
    auto* d = waitTop<ServerEditDialog>();
    QVERIFY(d);
    QCOMPARE(d->findChild<FormTextField*>("portField")->text(), QStringLiteral("22"));
    QCOMPARE(d->findChild<FormTextField*>("userField")->text(), QStringLiteral("root"));
    // The vendor's panel box is ticked from the start, so one click is enough to untick it.
    QVERIFY(d->findChild<FormCheckbox*>("panel_bt")->value());
    // The address has blanks around it and is sent without them. Port and user replace the
    // defaults 22 and root, so a dialog that sent its defaults would fail.
    fillNew(d, QStringLiteral(" 10.0.0.1 "), QStringLiteral("2222"), QStringLiteral("deploy"), QStringLiteral("pw"));
    // Unticking the ticked panel box sends "installed".
    click(d->findChild<FormCheckbox*>("panel_bt")->box());
    click(d->findChild<QPushButton*>("submitButton"));
    QVERIFY(agree());
    // The coroutine returns after the reply has been handled, so the request can be read safely
    // once done is set.
    QVERIFY(QTest::qWaitFor([this] { return done; }, 10000));
    QVERIFY(result && intOf(*result, "id") == 5);
    const auto* r = lastOf(f->backend, "host.add");
    QVERIFY(r);
    QCOMPARE(r->field("name"), QByteArray("10.0.0.1"));
    QCOMPARE(r->field("port"), QByteArray("2222"));
    QCOMPARE(r->field("user"), QByteArray("deploy"));
    QCOMPARE(r->field("password"), QByteArray("pw"));
    // Id 0 means that no key pair is used; the password is the login here.
    QCOMPARE(r->field("ssh_id"), QByteArray("0"));
    QCOMPARE(r->field("panel_name"), QByteArray("installed"));
    QCOMPARE(r->field("fail2ban_status"), QByteArray("false"));
}

void ServerDialogsTest::keyTabSendsTheKeyPair()
{
    f->backend.script("ssh.search", Json{{"code", 0}, {"ssh_list", Json::array({{{"id", 3}, {"name", "deploy key"}}})}});
    f->backend.script("host.add", Json{{"code", 0}, {"host", {{"id", 6}}}});
    openEdit();
    auto* d = waitTop<ServerEditDialog>();
    QVERIFY(d);
    // The dialog asks for the key pairs on its own after opening. Waiting for that request keeps
    // it from landing in the middle of the typing.
    QVERIFY(QTest::qWaitFor([&] { return f->backend.count("ssh.search") == 1; }, 10000));
    // A password is typed before the switch to the key tab on purpose: the request below must
    // carry an empty one, not this left-over text.
    fillNew(d, QStringLiteral("10.0.0.1"), QStringLiteral("22"), QStringLiteral("root"), QStringLiteral("typed-before"));
    auto* sw = d->findChild<SegmentSwitch*>("authSwitch");
    // The switch is one widget with several parts, so the click needs the position of the part
    // named "ssh".
    QTest::mouseClick(sw, Qt::LeftButton, {}, sw->partCentre("ssh"));
    QTRY_COMPARE(d->state().authTab, QStringLiteral("ssh"));
    click(d->findChild<QPushButton*>("submitButton"));
    QTRY_COMPARE(OverlayLayer::currentText(), QStringLiteral("请选择SSH密钥对"));
    uitest::dismissOverlay();
    auto* keys = d->findChild<FormDropdown*>("keyPairField");
    // The request count seen earlier says that the list was asked for, not that the answer has
    // reached the dropdown, so its ids are waited for separately.
    QVERIFY(QTest::qWaitFor([&] { return keys->ids().contains("3"); }, 10000));
    keys->combo()->setCurrentIndex(keys->ids().indexOf("3"));
    click(d->findChild<QPushButton*>("submitButton"));
    QVERIFY(agree());
    QVERIFY(QTest::qWaitFor([this] { return done; }, 10000));
    const auto* r = lastOf(f->backend, "host.add");
    QVERIFY(r);
    // The key tab decides what is sent: the pair's id goes out and the password typed earlier does
    // not.
    QCOMPARE(r->field("password"), QByteArray(""));
    QCOMPARE(r->field("ssh_id"), QByteArray("3"));
}

void ServerDialogsTest::tabReachesEveryControlInReadingOrder()
{
    FocusRing::install();
    f->backend.script("ssh.search", Json{{"code", 0}, {"ssh_list", Json::array({{{"id", 3}, {"name", "deploy key"}}})}});
    // QApplication::focusWidget() gives null while no window of the program is active, and the
    // whole walk below depends on it.
    f->window->root->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f->window->root.get()));
    openEdit();
    auto* d = waitTop<ServerEditDialog>();
    QVERIFY(d);
    QVERIFY(QTest::qWaitFor([&] { return f->backend.count("ssh.search") == 1; }, 10000));
    // The controls of both login tabs in reading order. Those of the hidden tab must be missing
    // from a walk.
    const QStringList named{"nameField",     "portField",     "userField",       "authSwitch",
                            "passwordField", "keyPairField",  "createKeyPair",   "aliasField",
                            "panel_bt",      "panel_aaPanel", "panel_installed", "cancelButton",
                            "submitButton"};
    // The named control that holds the keyboard's focus.
    const auto focused = [&named]() -> QWidget* {
        // Keyboard focus often sits on an inner widget, such as the line edit of a form field, so
        // this climbs the parents up to the first one with a listed name.
        for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
            if (named.contains(w->objectName()))
                return w;
        return nullptr;
    };
    // Presses Tab the given number of times and notes where the focus lands after each press. The
    // key goes to the current focus widget each time, since that changes with each step. A "?"
    // stands for a stop outside the list, so an unexpected stop shows up in the comparison.
    const auto walk = [&](int steps) {
        QStringList seen;
        for (int i = 0; i < steps; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* w = focused();
            seen << (w ? w->objectName() : QStringLiteral("?"));
        }
        return seen;
    };
    d->findChild<FormTextField*>("nameField")->lineEdit()->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(focused() && focused()->objectName() == "nameField");
    // Of the 13 names, the starting field and the two controls of the key tab are left out, which
    // makes 10 steps. The last one ends on the submit button, where the ring is checked next.
    QCOMPARE(walk(10), (QStringList{"portField", "userField", "authSwitch", "passwordField", "aliasField", "panel_bt",
                                   "panel_aaPanel", "panel_installed", "cancelButton", "submitButton"}));
    // Every control reached by Tab wears the ring; a text field shows its own border instead.
    // The ring stands around the whole control, inside the widget it is drawn in (not cut to a sliver by a
    // holder of the control's own size).
    const auto ringWhole = [] {
        // The target is mapped into the coordinates of the ring's parent, so that the rectangles
        // can be compared. The ring has to contain the target, be larger than it and lie inside
        // the parent. For a target of 100 by 30 at (10, 10), a ring of 106 by 36 at (7, 7) passes,
        // while one of the target's own size fails.
        FocusRing* r = FocusRing::shown();
        if (!r || !r->parentWidget())
            return false;
        const QRect target(r->target()->mapTo(r->parentWidget(), QPoint(0, 0)), r->target()->size());
        return r->geometry().contains(target) && r->geometry() != target && r->parentWidget()->rect().contains(r->geometry());
    };
    QVERIFY(FocusRing::shown() && FocusRing::shown()->target() == d->findChild<QPushButton*>("submitButton"));
    QVERIFY(ringWhole());
    // The switch answers the keys: Right picks the key tab, whose two controls then come in its place.
    auto* sw = d->findChild<SegmentSwitch*>("authSwitch");
    // The focus reason matters: Tab marks the focus as coming from the keyboard, for which the
    // ring is shown.
    sw->setFocus(Qt::TabFocusReason);
    QVERIFY(FocusRing::shown() && FocusRing::shown()->target() == sw);
    QVERIFY(ringWhole());
    QTest::keyClick(sw, Qt::Key_Right);
    QTRY_COMPARE(d->state().authTab, QStringLiteral("ssh"));
    // The password field is hidden now and is skipped. The third step lands on the alias, a text
    // field, so no ring may be shown after it.
    QCOMPARE(walk(3), (QStringList{"keyPairField", "createKeyPair", "aliasField"}));
    QVERIFY(!FocusRing::shown()); // a field
    // The key goes straight to the switch, although the focus is on the alias field by now.
    QTest::keyClick(sw, Qt::Key_Left);
    QTRY_COMPARE(d->state().authTab, QStringLiteral("pwd"));
    // Space on a focused panel box ticks it, as a click would.
    auto* aa = d->findChild<FormCheckbox*>("panel_aaPanel");
    aa->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(ringWhole());
    QTest::keyClick(aa, Qt::Key_Space);
    QTRY_VERIFY(aa->value());
    // The panel boxes exclude each other: ticking one must untick the one ticked before.
    QVERIFY(!d->findChild<FormCheckbox*>("panel_bt")->value());
    // A click focuses without the ring.
    QTest::mouseClick(d->findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
    // Cancel may already have closed the dialog, so both outcomes pass: no ring at all, or a ring
    // around some other control.
    QTRY_VERIFY(!FocusRing::shown() || FocusRing::shown()->target() != d->findChild<QPushButton*>("cancelButton"));
}

void ServerDialogsTest::agreementOnlyConsentsThroughItsButton_data()
{
    QTest::addColumn<int>("how"); // 0: 返回, 1: Esc
    QTest::newRow("返回") << 0;
    QTest::newRow("Esc") << 1;
}

void ServerDialogsTest::agreementOnlyConsentsThroughItsButton()
{
    QFETCH(int, how);
    openEdit();
    auto* d = waitTop<ServerEditDialog>();
    QVERIFY(d);
    fillNew(d, QStringLiteral("10.0.0.1"), QStringLiteral("22"), QStringLiteral("root"), QStringLiteral("pw"));
    // Changes the panel kind away from its default, so the last check can tell that the form kept
    // the user's values after the agreement was declined.
    click(d->findChild<FormCheckbox*>("panel_bt")->box());
    click(d->findChild<QPushButton*>("submitButton"));
    if (how == 0) {
        QVERIFY(agree(QStringLiteral("返回")));
    } else {
        // Waits for another sheet above the edit dialog; sent earlier, Esc would reach the edit
        // dialog itself.
        QVERIFY(QTest::qWaitFor([&] { return f->window->topSheet() != d; }, 10000));
        QTest::keyClick(f->window->topSheet(), Qt::Key_Escape);
    }
    // The same edit dialog has to be on top again, not a new one with fresh values.
    QVERIFY(QTest::qWaitFor([&] { return top<ServerEditDialog>() == d; }, 10000));
    // Leaves time for a request that must not be sent, so the count of 0 means something. done
    // staying false shows that the edit dialog did not return either.
    QTest::qWait(100);
    QCOMPARE(f->backend.count("host.add"), 0);
    QVERIFY(!done);
    // The normalised values stay for the next try.
    QCOMPARE(textOf(d->form()->values(), "panel_name"), std::string("installed"));
}

void ServerDialogsTest::bindingRoundTripOnMinus10()
{
    // The code -10 is the one that leads to the binding dialog; the second reply accepts the same
    // host once an account is bound.
    f->backend.script("host.add", signin::failure(-10, "需要绑定宝塔账号"));
    f->backend.script("host.add", Json{{"code", 0}, {"host", {{"id", 8}}}});
    openEdit();
    auto* d = waitTop<ServerEditDialog>();
    QVERIFY(d);
    fillNew(d, QStringLiteral("10.0.0.1"), QStringLiteral("22"), QStringLiteral("root"), QStringLiteral("pw"));
    click(d->findChild<QPushButton*>("submitButton"));
    QVERIFY(agree());
    auto* b = waitTop<PanelAccountBindDialog>();
    QVERIFY(b);
    typeInto(b->findChild<FormTextField*>("phoneField"), QStringLiteral("13800000000"));
    typeInto(b->findChild<FormTextField*>("bindPasswordField"), QStringLiteral("vendor-pw"));
    click(b->findChild<QPushButton*>("bindButton"));
    // The agreement is asked again before the second send.
    QVERIFY(agree());
    QVERIFY(QTest::qWaitFor([this] { return done; }, 10000));
    QCOMPARE(f->backend.count("host.add"), 2);
    // In this flow the account is checked and saved, but host.bt.bind is not sent; the account
    // name travels in "bt_username" of the second host.add. When the dialog is opened for host 3,
    // as in bindDialogRemembersOnlyWhenTicked, host.bt.bind is sent.
    QCOMPARE(f->backend.count("bt.account.check"), 1);
    QCOMPARE(f->backend.count("host.bt.bind"), 0);
    QCOMPARE(f->backend.count("bt.account.save"), 1);
    QCOMPARE(lastOf(f->backend, "host.add")->field("bt_username"), QByteArray("13800000000"));
    QVERIFY(result && intOf(*result, "id") == 8);
}

void ServerDialogsTest::undecryptablePasswordMustBeTypedAgain()
{
    // The stored password cannot be opened with the session's key. The port is a text here while
    // other records hold a number, and the dialog has to read both.
    Json rec{{"id", 4}, {"name", "10.0.0.4"}, {"port", "22"}, {"user", "root"}, {"password", "bm53MGQnaDojmqFgmQG="},
             {"ssh_id", 0}, {"alias", ""}, {"panel_name", "bt"}};
    openEdit(rec);
    auto* d = waitTop<ServerEditDialog>();
    QVERIFY(d);
    auto* pw = d->findChild<FormTextField*>("passwordField");
    QVERIFY(d->passwordUndecryptable());
    // The field must stay empty: showing the stored text would let it be sent as if it were the
    // password. The placeholder tells the user why nothing is there.
    QCOMPARE(pw->text(), QString());
    QCOMPARE(pw->lineEdit()->placeholderText(), QStringLiteral("无法解密，请重新输入密码"));
    click(d->findChild<QPushButton*>("submitButton"));
    // Submitting without typing stops at the usual password check, and host.update, the request an
    // edit sends, never leaves.
    QTRY_COMPARE(OverlayLayer::currentText(), QStringLiteral("请输入SSH密码"));
    QCOMPARE(f->backend.count("host.update"), 0);
}

void ServerDialogsTest::editModeLocksThePanelKind()
{
    // An empty password with ssh_id 2 makes this a key-pair server, which is why the dialog must
    // open on the key tab.
    Json rec{{"id", 4}, {"name", "10.0.0.4"}, {"port", 22}, {"user", "root"}, {"password", ""}, {"ssh_id", 2},
             {"alias", ""}, {"panel_name", "aaPanel"}};
    openEdit(rec);
    auto* d = waitTop<ServerEditDialog>();
    QVERIFY(d);
    QCOMPARE(d->title(), QStringLiteral("编辑服务器"));
    QCOMPARE(d->state().authTab, QStringLiteral("ssh"));
    auto* bt = d->findChild<FormCheckbox*>("panel_bt");
    QVERIFY(bt->isDisabled());
    // The click on the disabled box must change nothing, so both the value and the ticked box
    // still say aaPanel.
    click(bt->box());
    QCOMPARE(textOf(d->form()->values(), "panel_name"), std::string("aaPanel"));
    QVERIFY(d->findChild<FormCheckbox*>("panel_aaPanel")->value());
}

void ServerDialogsTest::keyPairServerReopensOnTheKeyTab()
{
    // The backend seals the empty password too, so only the clear text tells a key-pair server.
    f->backend.script("ssh.search", Json{{"code", 0}, {"ssh_list", Json::array({{{"id", 2}, {"name", "deploy"}}})}});
    f->backend.script("host.update", Json{{"code", 0}, {"host", {{"id", 4}}}});
    // Seals an empty password with the session's key, as the backend would. The check below makes
    // sure that the sealed text is not empty, since otherwise the test would not cover this case.
    Json rec{{"id", 4}, {"name", "10.0.0.4"}, {"port", 22}, {"user", "root"},
             {"password", crypto::protectField(QString(), f->key).toStdString()}, {"ssh_id", 2}, {"alias", ""},
             {"panel_name", "bt"}};
    QVERIFY(!textOf(rec, "password").empty());
    openEdit(rec);
    auto* d = waitTop<ServerEditDialog>();
    QVERIFY(d);
    QCOMPARE(d->state().authTab, QStringLiteral("ssh"));
    // An empty text that decrypts well is not a failed decryption, so the user must not be asked
    // to type a password again.
    QVERIFY(!d->passwordUndecryptable());
    auto* keys = d->findChild<FormDropdown*>("keyPairField");
    // The stored id 2 becomes the chosen entry once the list has arrived, hence the wait.
    QTRY_COMPARE(keys->value(), QStringLiteral("2"));
    // isVisibleTo(d) tells whether the field would be seen inside the dialog, whatever the state
    // of the windows above it.
    QVERIFY(keys->isVisibleTo(d));
    QVERIFY(!d->findChild<FormTextField*>("passwordField")->isVisibleTo(d));
    click(d->findChild<QPushButton*>("submitButton"));
    QVERIFY(agree());
    QVERIFY(QTest::qWaitFor([this] { return done; }, 10000));
    const auto* r = lastOf(f->backend, "host.update");
    QVERIFY(r);
    // Saved without any change, the server keeps its key pair and gets no password.
    QCOMPARE(r->field("ssh_id"), QByteArray("2"));
    QCOMPARE(r->field("password"), QByteArray(""));
}

void ServerDialogsTest::keyPairHintFollowsTheList_data()
{
    QTest::addColumn<int>("pairs");
    QTest::addColumn<QString>("hint");
    QTest::newRow("none") << 0 << QStringLiteral("暂无密钥请先创建密钥对");
    QTest::newRow("some") << 2 << QStringLiteral("请选择SSH密钥");
}

void ServerDialogsTest::keyPairHintFollowsTheList()
{
    QFETCH(int, pairs);
    QFETCH(QString, hint);
    Json list = Json::array();
    for (int i = 1; i <= pairs; ++i)
        list.push_back(Json{{"id", i}, {"name", "k" + std::to_string(i)}});
    f->backend.script("ssh.search", Json{{"code", 0}, {"ssh_list", list}});
    openEdit();
    auto* d = waitTop<ServerEditDialog>();
    QVERIFY(d);
    QVERIFY(QTest::qWaitFor([&] { return f->backend.count("ssh.search") == 1; }, 10000));
    auto* sw = d->findChild<SegmentSwitch*>("authSwitch");
    QTest::mouseClick(sw, Qt::LeftButton, {}, sw->partCentre("ssh"));
    auto* keys = d->findChild<FormDropdown*>("keyPairField");
    QTRY_COMPARE(keys->combo()->placeholderText(), hint);
    // The hint is placeholder text and not an entry of the list: with no pairs the dropdown has 0
    // ids, with two pairs it has 2.
    QCOMPARE(keys->ids().size(), pairs);
    // The hint is drawn as a hint, lighter than a chosen pair's name.
    const auto darkestText = [keys] {
        const QImage shot = keys->combo()->grab().toImage();
        int darkest = 255;
        for (int y = 4; y < shot.height() - 4; ++y)
            for (int x = 4; x < shot.width() - 30; ++x)
                darkest = std::min(darkest, qGray(shot.pixel(x, y)));
        return darkest;
    };
    // Below 255 means that something is drawn at all; without this wait an empty white box would
    // pass the next check as light text.
    QTRY_VERIFY(darkestText() < 255);
    QVERIFY2(darkestText() > 100, qPrintable(QString::number(darkestText())));
    if (pairs > 0) {
        keys->combo()->setCurrentIndex(0);
        // A chosen name must come out darker than 90, while the hint has to stay above 100. The
        // gap between the two keeps small drawing differences from mixing them up.
        QTRY_VERIFY2(darkestText() < 90, qPrintable(QString::number(darkestText())));
    }
}

void ServerDialogsTest::bindDialogRemembersOnlyWhenTicked()
{
    // The order matters: the first round stores an account, so the second has to replace stored
    // values and not merely leave an empty entry alone.
    for (bool cache : {true, false}) {
        done = false;
        launch([this]() -> QCoro::Task<> {
            result = co_await showPanelAccountBindDialog(f->window->root.get(), 3);
            done = true;
        });
        auto* b = waitTop<PanelAccountBindDialog>();
        QVERIFY(b);
        typeInto(b->findChild<FormTextField*>("phoneField"), QStringLiteral("13900000000"));
        typeInto(b->findChild<FormTextField*>("bindPasswordField"), QStringLiteral("pw-1"));
        auto* box = b->findChild<FormCheckbox*>("cacheBox");
        // The state of the box comes from the stored entry, so it is clicked just when it differs
        // from what the round needs.
        if (box->value() != cache)
            click(box->box());
        click(b->findChild<QPushButton*>("bindButton"));
        QVERIFY(QTest::qWaitFor([this] { return done; }, 10000));
        QCOMPARE(lastOf(f->backend, "host.bt.bind")->field("host_id"), QByteArray("3"));
        // An entry that is missing or does not parse becomes a null value, which matches neither
        // expected record.
        const Json stored = json::parse(AppGlobals::appPreferences->getText("bt_account").value_or("").toStdString()).value_or(Json());
        // With the box ticked, name, password and the tick are stored. Without it, an entry is
        // still written, with empty texts and cache false, so the next opening remembers the
        // unticked box.
        if (cache)
            QCOMPARE(stored, (Json{{"username", "13900000000"}, {"password", "pw-1"}, {"cache", true}}));
        else
            QCOMPARE(stored, (Json{{"username", ""}, {"password", ""}, {"cache", false}}));
        uitest::dismissOverlay();
    }
    // The next opening shows empty fields and the unticked box.
    launch([this]() -> QCoro::Task<> { co_await showPanelAccountBindDialog(f->window->root.get(), 0); });
    auto* b = waitTop<PanelAccountBindDialog>();
    QVERIFY(b);
    QCOMPARE(b->findChild<FormTextField*>("phoneField")->text(), QString());
    QVERIFY(!b->findChild<FormCheckbox*>("cacheBox")->value());
}

void ServerDialogsTest::bindDialogChecksAndCancel()
{
    // The text is valid JSON but a list, not a record, so it gets past parsing and has to be
    // rejected by its type.
    AppGlobals::appPreferences->setText("bt_account", QStringLiteral("[\"not an entry\"]"));
    f->backend.script("bt.account.check", signin::failure(1, "账号或密码错误"));
    done = false;
    launch([this]() -> QCoro::Task<> {
        result = co_await showPanelAccountBindDialog(f->window->root.get(), 0);
        done = true;
    });
    auto* b = waitTop<PanelAccountBindDialog>();
    QVERIFY(b);
    QVERIFY(b->findChild<FormCheckbox*>("cacheBox")->value()); // a bad entry opens with the defaults
    // The blank inside makes the number invalid. The password is still empty, yet the phone is
    // what gets reported, so it is checked first.
    typeInto(b->findChild<FormTextField*>("phoneField"), QStringLiteral("138 00000000"));
    click(b->findChild<QPushButton*>("bindButton"));
    QTRY_COMPARE(OverlayLayer::currentText(), QStringLiteral("请输入正确的手机号"));
    uitest::dismissOverlay();
    typeInto(b->findChild<FormTextField*>("phoneField"), QStringLiteral("13800000000"));
    click(b->findChild<QPushButton*>("bindButton"));
    QTRY_COMPARE(OverlayLayer::currentText(), QStringLiteral("请输入密码"));
    uitest::dismissOverlay();
    typeInto(b->findChild<FormTextField*>("bindPasswordField"), QStringLiteral("pw"));
    click(b->findChild<QPushButton*>("bindButton"));
    // On a failure the text lists the overlay's form, its message and the requests sent, which
    // shows how far the dialog got.
    QVERIFY2(QTest::qWaitFor([] { return OverlayLayer::currentText() == QStringLiteral("账号或密码错误"); }, 10000),
             qPrintable(OverlayLayer::currentForm() + " " + OverlayLayer::currentText() + " " + f->backend.methods().join(',')));
    // A refused check must end the flow before the account is saved.
    QCOMPARE(f->backend.count("bt.account.save"), 0);
    uitest::dismissOverlay();
    click(b->findChild<QPushButton*>("cancelButton"));
    QVERIFY(QTest::qWaitFor([this] { return done; }, 10000));
    // Cancel returns an empty object, so the caller can tell it from a bound account by its
    // missing fields.
    QVERIFY(result && result->is_object() && result->empty());
    // The stored entry is untouched: neither the failed tries nor the cancel may write to it.
    QCOMPARE(AppGlobals::appPreferences->getText("bt_account").value_or(""), QStringLiteral("[\"not an entry\"]"));
}

void ServerDialogsTest::fail2banDefaultsAndSend()
{
    // The stored settings mix four cases: a usable number (cc_max_try 3) is kept, an absent one
    // (scan_max_try) becomes 12, a 0 or an empty text (cc_band_time, cc_port) is replaced by 86400
    // and "80,443", and the unknown key "extra" has to come back unchanged in the request.
    Json server{{"id", 2}, {"name", "10.0.0.2"}, {"alias", "web"},
                {"config", {{"fail2Ban", {{"status", true}, {"cc_max_try", 3}, {"cc_band_time", 0}, {"cc_port", ""},
                                          {"web_old", true}, {"extra", "kept"}}}}}};
    done = false;
    launch([this, server]() -> QCoro::Task<> {
        result = co_await showFail2banDialog(f->window->root.get(), server);
        done = true;
    });
    auto* d = waitTop<Fail2banDialog>();
    QVERIFY(d);
    QCOMPARE(d->findChild<TextView*>("serverLine")->text(), QStringLiteral("web - 10.0.0.2"));
    QCOMPARE(d->findChild<FormNumberField*>("cc_max_try")->text(), QStringLiteral("3"));
    QCOMPARE(d->findChild<FormNumberField*>("scan_max_try")->text(), QStringLiteral("12"));
    QCOMPARE(d->findChild<FormNumberField*>("cc_band_time")->text(), QStringLiteral("86400"));
    QCOMPARE(d->findChild<FormTextField*>("cc_port")->text(), QStringLiteral("80,443"));
    auto* on = d->findChild<FormCheckbox*>("statusOn");
    auto* off = d->findChild<FormCheckbox*>("statusOff");
    QVERIFY(on->value() && !off->value());
    // The two boxes act as one switch: ticking "off" unticks "on", and clicking the ticked "off"
    // again goes back to "on", so one of them is always ticked in these steps.
    click(off->box());
    QTRY_VERIFY(!on->value());
    QTRY_VERIFY(!boolOf(d->settings(), "status"));
    click(off->box());
    QTRY_VERIFY(on->value());
    // A cleared number counts as its minimum.
    auto* find = d->findChild<FormNumberField*>("cc_find_time");
    // Empties the field with keys, as a user would, leaving no number at all; the request must
    // then carry 1 for it.
    find->lineEdit()->setFocus();
    find->lineEdit()->selectAll();
    QTest::keyClick(find->lineEdit(), Qt::Key_Backspace);
    click(d->findChild<QPushButton*>("runButton"));
    QVERIFY(QTest::qWaitFor([] { return OverlayLayer::currentText() == QStringLiteral("防爆破设置成功"); }, 10000));
    QCOMPARE(top<Fail2banDialog>(), d); // stays open
    const auto* r = lastOf(f->backend, "host.config.set");
    QVERIFY(r);
    QCOMPARE(r->field("host_id"), QByteArray("2"));
    // The settings travel as JSON text in one field. The parsed map is kept, because the dialog's
    // result is compared with it at the end.
    const Json sent = json::parse(r->field("fail2ban").toStdString()).value_or(Json());
    QCOMPARE(intOf(sent, "cc_find_time"), 1);
    QCOMPARE(textOf(sent, "extra"), std::string("kept"));
    QCOMPARE(intOf(sent, "cc_band_time"), 86400);
    uitest::dismissOverlay();
    click(d->findChild<QPushButton*>("cancelButton"));
    QVERIFY(QTest::qWaitFor([this] { return done; }, 10000));
    QVERIFY(result);
    // Although the dialog is left by cancel, it returns the server record with the settings that
    // were saved before, so the caller can show them without asking the backend again.
    QCOMPARE(mapOf(mapOf(*result, "config"), "fail2Ban"), sent);
}

void ServerDialogsTest::fail2banChecks_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("noScope");
    QTest::addColumn<bool>("noConfig");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty port") << "" << false << false << "请输入端口号";
    QTest::newRow("port text") << "80,abc" << false << false << "端口格式不正确";
    // 80 is fine and 65536 is one above the highest port, so each port of the list has to be
    // checked, not just the first.
    QTest::newRow("port out of range") << "80,65536" << false << false << "端口格式不正确";
    QTest::newRow("no scope") << "80,443" << true << false << "请选择适用范围";
    // Without a stored map the dialog starts from the defaults, with no scope chosen.
    QTest::newRow("no config") << "8080" << false << true << "请选择适用范围";
}

void ServerDialogsTest::fail2banChecks()
{
    QFETCH(QString, port);
    QFETCH(bool, noScope);
    QFETCH(bool, noConfig);
    QFETCH(QString, message);
    // Without "config" the dialog has no stored map to read. The other rows add one with both
    // scopes set.
    Json server{{"id", 2}, {"name", "10.0.0.2"}};
    if (!noConfig)
        server["config"] = {{"fail2Ban", {{"web_old", true}, {"web_new", true}}}};
    launch([this, server]() -> QCoro::Task<> { co_await showFail2banDialog(f->window->root.get(), server); });
    auto* d = waitTop<Fail2banDialog>();
    QVERIFY(d);
    if (noConfig)
        QCOMPARE(d->findChild<FormNumberField*>("scan_band_time")->text(), QStringLiteral("86400"));
    typeInto(d->findChild<FormTextField*>("scan_port"), port);
    if (noScope) {
        // Both boxes are ticked from the stored map, so one click each leaves no scope chosen.
        click(d->findChild<FormCheckbox*>("web_old")->box());
        click(d->findChild<FormCheckbox*>("web_new")->box());
    }
    click(d->findChild<QPushButton*>("runButton"));
    QTRY_COMPARE(OverlayLayer::currentText(), message);
    QCOMPARE(f->backend.count("host.config.set"), 0);
}

void ServerDialogsTest::siteListHookOpensPanelLogin()
{
    // The site list the route table builds opens the real panel login dialog.
    f->window->nav->pushAndClear(QStringLiteral("/site/web"));
    // A QPointer turns null when the page is deleted, so the coroutine below can check it before
    // using the page's hook.
    QPointer<SiteListPage> page;
    // The assignment is meant: each try looks at the top page again, and the loop ends once it is
    // the site list.
    QTRY_VERIFY((page = qobject_cast<SiteListPage*>(f->window->top())));
    QVERIFY(bool(page->dialogs.showPanelLoginInfoDialog));
    launch([this, page]() -> QCoro::Task<> {
        if (page)
            co_await page->dialogs.showPanelLoginInfoDialog(f->window->root.get(), 7);
    });
    QVERIFY(waitTop<PanelLoginInfoDialog>());
    QVERIFY(QTest::qWaitFor([&] { return f->backend.count("host.bt.default.get") == 1; }, 10000));
    // Host id 7 was handed to the hook, so finding it in the request proves that the hook passes
    // its argument on to the dialog.
    QCOMPARE(lastOf(f->backend, "host.bt.default.get")->field("host_id"), QByteArray("7"));
}

void ServerDialogsTest::panelLoginCopiesAndNotice()
{
    // Two replies for the two tabs: the account login first, then the temporary link together with
    // a message that blocks its use.
    f->backend.script("host.bt.default.get",
                      Json{{"code", 0}, {"msg", ""},
                           {"bt_default", {{"panel_url", "https://10.0.0.1:8888/abc"}, {"username", "admin"}, {"password", "secret"}}}});
    f->backend.script("host.bt.default.get",
                      Json{{"code", 0}, {"msg", "面板未开放"}, {"bt_default", {{"panel_url", "https://10.0.0.1/tmp?t=1"}}}});
    launch([this]() -> QCoro::Task<> { co_await showPanelLoginInfoDialog(f->window->root.get(), 1); });
    auto* d = waitTop<PanelLoginInfoDialog>();
    QVERIFY(d);
    QVERIFY(QTest::qWaitFor([&] { return d->findChild<FormTextField*>("panelUser")->text() == "admin"; }, 10000));
    QTRY_COMPARE(d->findChild<FormTextField*>("panelPassword")->text(), QStringLiteral("secret"));
    // The first reply has an empty "msg", so there is nothing to warn about and the notice stays
    // hidden.
    QTRY_VERIFY(d->findChild<TextView*>("blockingNotice")->isHidden());
    QCOMPARE(lastOf(f->backend, "host.bt.default.get")->field("type"), QByteArray("account"));
    // Each label sits on its field's middle line, apart from it, and the row fits the dialog.
    for (const auto& [text, name] : {std::pair{"账号:", "panelUser"}, std::pair{"密码:", "panelPassword"}}) {
        auto* fieldWidget = d->findChild<FormTextField*>(name);
        TextView* label = nullptr;
        // Labels have no name to look for, so they are found by text, and hidden ones are passed
        // over.
        for (TextView* t : d->findChildren<TextView*>())
            if (t->text() == QString::fromUtf8(text) && t->isVisible())
                label = t;
        QVERIFY(label);
        // Label and field may have different parents, so both rectangles are mapped into the
        // dialog before they are compared.
        const QRect l(label->mapTo(d, QPoint(0, 0)), label->size());
        const QRect fr(fieldWidget->mapTo(d, QPoint(0, 0)), fieldWidget->size());
        QVERIFY2(qAbs(l.center().y() - fr.center().y()) <= 1, text);
        // QRect's right edge is the last pixel, so the free space is left - right - 1: a label
        // ending at 59 and a field starting at 64 leave 4 pixels, the least that passes.
        QVERIFY2(fr.left() - l.right() - 1 >= 4, text);
    }
    auto* resetButton = d->findChild<QWidget*>("resetLogin");
    // The right end of the reset button, measured in the dialog, may lie at most 457 pixels from
    // the left edge of the user field.
    QVERIFY(resetButton->mapTo(d, QPoint(resetButton->width(), 0)).x()
            <= d->findChild<FormTextField*>("panelUser")->mapTo(d, QPoint(0, 0)).x() + 457);
    click(d->findChild<QPushButton*>("copyInfo"));
    QTRY_COMPARE(QApplication::clipboard()->text(),
                 QStringLiteral("宝塔面板\n网址：https://10.0.0.1:8888/abc\n账号：admin\n密码：secret"));
    QTRY_COMPARE(OverlayLayer::currentText(), QStringLiteral("已成功复制到粘贴板"));
    uitest::dismissOverlay();

    auto* tabs = d->findChild<SegmentSwitch*>("loginTabs");
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->partCentre("temp"));
    // The switch to the other tab sends a second request. The notice is the sign that its reply
    // has reached the state.
    QVERIFY(QTest::qWaitFor([&] { return !d->state().blockingNotice.isEmpty(); }, 10000));
    QCOMPARE(lastOf(f->backend, "host.bt.default.get")->field("type"), QByteArray("temp"));
    uitest::dismissOverlay();
    auto* notice = d->findChild<TextView*>("blockingNotice");
    QTRY_VERIFY(!notice->isHidden());
    // The text is the reply's message with the offer to copy the port added to it.
    QTRY_COMPARE(notice->text(), QStringLiteral("面板未开放，点我可复制端口到粘贴板。"));
    // While the notice stands, clicking the link shows the reason instead of reporting success.
    click(d->findChild<TextView*>("tempLink"));
    QTRY_COMPARE(OverlayLayer::currentText(), QStringLiteral("面板未开放"));
    uitest::dismissOverlay();
    click(notice);
    // The address names no port, so 443 comes from its https scheme, the case listed as "https
    // default" in panelPortOfAddresses_data.
    QTRY_COMPARE(QApplication::clipboard()->text(), QStringLiteral("443"));
    uitest::dismissOverlay();
    click(d->findChild<QPushButton*>("copyInfo"));
    QTRY_COMPARE(QApplication::clipboard()->text(), QStringLiteral("宝塔临时授权访问：https://10.0.0.1/tmp?t=1"));
    // Copying and clicking work on the replies already received; just the opening and the tab
    // switch ask the backend.
    QCOMPARE(f->backend.count("host.bt.default.get"), 2);
}

void ServerDialogsTest::panelLoginResetRefusedKeepsTheShownLogin()
{
    f->backend.script("host.bt.default.get",
                      Json{{"code", 0}, {"msg", ""},
                           {"bt_default", {{"panel_url", "http://10.0.0.1:8888/a"}, {"username", "admin"}, {"password", "secret"}}}});
    // The first reset is refused and the second accepted, so the test can compare what is copied
    // after each.
    f->backend.script("host.bt.default.set", signin::failure(1, "面板拒绝"));
    f->backend.script("host.bt.default.set", Json{{"code", 0}});
    launch([this]() -> QCoro::Task<> { co_await showPanelLoginInfoDialog(f->window->root.get(), 1); });
    auto* d = waitTop<PanelLoginInfoDialog>();
    QVERIFY(d);
    QVERIFY(QTest::qWaitFor([&] { return d->findChild<FormTextField*>("panelUser")->text() == "admin"; }, 10000));
    uitest::dismissOverlay();
    // Two characters are one short of the minimum of 3. The password still holds the loaded value,
    // so the account is the one reported.
    typeInto(d->findChild<FormTextField*>("panelUser"), QStringLiteral("ab"));
    click(d->findChild<QWidget*>("resetLogin"));
    QTRY_COMPARE(OverlayLayer::currentText(), QStringLiteral("账号长度不能小于3位"));
    uitest::dismissOverlay();
    typeInto(d->findChild<FormTextField*>("panelUser"), QStringLiteral("newadmin"));
    // Four characters are one short of the password's minimum of 5; the account is valid by now.
    typeInto(d->findChild<FormTextField*>("panelPassword"), QStringLiteral("1234"));
    uitest::dismissOverlay(); // the fields re-check while typed into after a failed check
    click(d->findChild<QWidget*>("resetLogin"));
    QTRY_COMPARE(OverlayLayer::currentText(), QStringLiteral("密码长度不能小于5位"));
    uitest::dismissOverlay();
    typeInto(d->findChild<FormTextField*>("panelPassword"), QStringLiteral("newpass"));
    uitest::dismissOverlay();
    click(d->findChild<QWidget*>("resetLogin"));
    QVERIFY(QTest::qWaitFor([] { return OverlayLayer::currentText() == QStringLiteral("面板拒绝"); }, 10000));
    uitest::dismissOverlay();
    // The fields already show the new login, but the copy has to give the one that still works on
    // the panel. That is why the dialog must keep the loaded login apart from what is typed.
    click(d->findChild<QPushButton*>("copyInfo"));
    QTRY_VERIFY(QApplication::clipboard()->text().endsWith(QStringLiteral("账号：admin\n密码：secret")));
    uitest::dismissOverlay();
    click(d->findChild<QWidget*>("resetLogin"));
    QVERIFY(QTest::qWaitFor([] { return OverlayLayer::currentText() == QStringLiteral("重置成功"); }, 10000));
    const auto* r = lastOf(f->backend, "host.bt.default.set");
    const QList<QByteArray> order = r->names();
    // Compares the four names as one stretch of the request, so they have to follow each other in
    // this order with nothing between them.
    QCOMPARE(order.mid(order.indexOf("host_id"), 4), (QList<QByteArray>{"host_id", "panel_url", "username", "password"}));
    QCOMPARE(r->field("username"), QByteArray("newadmin"));
    uitest::dismissOverlay();
    // After the accepted reset the typed login has become the shown one, without loading it again.
    click(d->findChild<QPushButton*>("copyInfo"));
    QTRY_VERIFY(QApplication::clipboard()->text().endsWith(QStringLiteral("账号：newadmin\n密码：newpass")));
}

void ServerDialogsTest::panelPortOfAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("port");
    QTest::newRow("explicit") << "https://1.2.3.4:8888/x" << "8888";
    QTest::newRow("https default") << "https://panel.example.com/x" << "443";
    QTest::newRow("http default") << "http://panel.example.com" << "80";
    // In an address without a scheme, URL syntax can read the text before the colon as one, so no
    // port is expected from it.
    QTest::newRow("no scheme") << "panel.example.com:8888" << "";
    QTest::newRow("unparseable") << "::::" << "";
    QTest::newRow("empty") << "" << "";
}

void ServerDialogsTest::panelPortOfAddresses()
{
    QFETCH(QString, address);
    // An absent port and an empty one both compare as an empty text, which is how the rows write
    // "no port".
    QTEST(PanelLoginInfoDialog::panelPort(address).value_or(QString()), "port");
}

void ServerDialogsTest::dialogsSurviveBadReplies_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    // An empty message column means that the text shown for this row is not checked.
    QTest::newRow("not JSON") << 200 << QByteArray("nope") << QString();
    QTest::newRow("status 500") << 500 << QByteArray("{}") << QString();
    QTest::newRow("wrong types") << 200 << QByteArray(R"({"code":0,"msg":[],"bt_default":"x"})") << QString();
    QTest::newRow("missing keys") << 200 << QByteArray(R"({"code":0})") << QString();
    QTest::newRow("code 17") << 200 << QByteArray(R"({"code":17,"msg":"面板异常"})") << QStringLiteral("面板异常");
}

void ServerDialogsTest::dialogsSurviveBadReplies()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    const TestBackend::Answer a = TestBackend::raw(body, "application/json", status);
    // Gives each of these requests the same bad answer, so one row covers the login dialog, the
    // key list and the send of the edit dialog.
    for (const char* m : {"host.bt.default.get", "ssh.search", "host.add", "host.config.set"})
        f->backend.script(m, a);
    launch([this]() -> QCoro::Task<> { co_await showPanelLoginInfoDialog(f->window->root.get(), 1); });
    auto* d = waitTop<PanelLoginInfoDialog>();
    QVERIFY(d);
    QVERIFY(QTest::qWaitFor([] { return OverlayLayer::currentForm() != QLatin1String("loading"); }, 5000));
    if (!message.isEmpty())
        QTRY_COMPARE(OverlayLayer::currentText(), message);
    // Whatever came back, no panel address may be left in the state; copying right after must cope
    // with such an empty login.
    QCOMPARE(qtextOf(d->state().panelLogin, "panel_url"), QString());
    click(d->findChild<QPushButton*>("copyInfo"));
    uitest::dismissOverlay();
    // Closes the dialog from code, which lets the coroutine waiting for it end; the next dialog is
    // opened once no sheet is left.
    d->finish();
    QVERIFY(QTest::qWaitFor([this] { return !f->window->topSheet(); }, 10000));

    // The edit dialog: a failed send leaves it open with a message.
    openEdit();
    auto* e = waitTop<ServerEditDialog>();
    QVERIFY(e);
    QVERIFY(QTest::qWaitFor([] { return OverlayLayer::currentForm() != QLatin1String("loading"); }, 5000));
    uitest::dismissOverlay();
    fillNew(e, QStringLiteral("10.0.0.1"), QStringLiteral("22"), QStringLiteral("root"), QStringLiteral("pw"));
    click(e->findChild<QPushButton*>("submitButton"));
    QVERIFY(agree());
    QVERIFY(QTest::qWaitFor([] { return OverlayLayer::currentForm() == QLatin1String("error") || OverlayLayer::currentForm() == QLatin1String("info"); }, 5000));
    // The reply with code 0 but no "host" may count as success, so the dialog is allowed to return
    // there, but not with a host id.
    QVERIFY(!done || (result && intOf(*result, "id") == 0));
    uitest::dismissOverlay();
    // Just the rows whose dialog is still open go on to the late reply.
    if (!done) {
        QCOMPARE(top<ServerEditDialog>(), e);
        // A slow reply while the dialog's owner goes away: no overlay is left up.
        TestBackend::Answer slow = TestBackend::json(Json{{"code", 0}, {"host", {{"id", 1}}}}, 600);
        f->backend.script("host.add", slow);
        click(e->findChild<QPushButton*>("submitButton"));
        QVERIFY(agree());
        // The answer takes 600 ms, so after 100 ms the request is under way and the reply still
        // outstanding when the dialog is finished.
        QTest::qWait(100);
        e->finish();
        // Once the late reply is in (later than its 600 ms on a busy machine), no loading form is left.
        QVERIFY(QTest::qWaitFor([] { return OverlayLayer::currentForm() != QLatin1String("loading"); }, 5000));
    }
}

TV_TEST_MAIN(ServerDialogsTest)
#include "test_server_dialogs.moc"
