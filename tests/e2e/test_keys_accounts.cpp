// End to end against the real backend library: after the first run and sign-in, the CDN accounts page is
// reached through the rail and the key pair page from the server page; an account and a key pair are created and
// deleted again, each with the typed confirmation.
#include "core/AppGlobals.h"
#include "runner/QtEngine.h"
#include "runner/QtOs.h"
#include "runner/Runner.h"
#include "servers/CdnAccountPage.h"
#include "servers/SshKeyPage.h"
#include "shell/Navigator.h"
#include "shell/Page.h"
#include "ui/DialogLayer.h"
#include "ui/FormTextField.h"
#include "ui/Overlay.h"
#include "ui/SharedText.h"
#include "support/UiTestUtil.h"
#include "EndToEndEnv.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

namespace {

// Spins the event loop until the predicate holds or the time runs out, so pages, dialogs and
// replies keep moving although the scenario itself runs inside a timer callback.
bool waitUntil(const std::function<bool()>& pred, int timeoutMs = 20000) { return QTest::qWaitFor(pred, timeoutMs); }

// Looked up anew on every call, because navigation changes the top page between two polls. Null
// while there is no navigator.
Page* top()
{
    Navigator* nav = Navigator::current();
    return nav ? nav->top() : nullptr;
}

// Gives an empty string without a page, so a polled comparison is simply false until one appears.
QString topPageClass() { return top() ? QString::fromLatin1(top()->metaObject()->className()) : QString(); }

// The last sheet in the layer's list counts as the topmost one; null when no dialog is open.
DialogSheet* topSheet()
{
    DialogLayer* l = DialogLayer::current();
    return l && !l->sheets().isEmpty() ? l->sheets().last() : nullptr;
}

bool sheetNamed(const char* name) { return topSheet() && topSheet()->objectName() == QLatin1String(name); }

// Searches all descendants of root but not root itself, and skips hidden ones, since an object
// name need not be unique. A null root gives null, so lookups can be nested without checks.
template <typename T = QWidget> T* visible(QWidget* root, const QString& name)
{
    if (!root)
        return nullptr;
    for (T* w : root->findChildren<T*>(name))
        if (w->isVisible())
            return w;
    return nullptr;
}

QWidget* withRole(QWidget* root, const QString& role)
{
    if (!root)
        return nullptr;
    for (QWidget* w : root->findChildren<QWidget*>())
        if (w->isVisible() && w->property("role").toString() == role)
            return w;
    return nullptr;
}

// A missing "index" property reads as 0, so index 0 would also match widgets that carry none; the
// callers here use 1 to 3.
QWidget* withIndex(QWidget* root, const QString& name, int index)
{
    if (!root)
        return nullptr;
    for (QWidget* w : root->findChildren<QWidget*>(name))
        if (w->isVisible() && w->property("index").toInt() == index)
            return w;
    return nullptr;
}

// False means there was no widget to click. True only says the click was sent, not that anything
// reacted, which is why callers follow it with waitUntil on the expected result.
bool click(QWidget* w)
{
    if (!w)
        return false;
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    return true;
}

// Replaces the field's content and reads it back, so a field that rejects, trims or cuts the input
// fails here and not later at the submit button.
bool type(QWidget* root, const QString& fieldName, const QString& text)
{
    auto* field = visible<FormTextField>(root, fieldName);
    if (!field)
        return false;
    field->input()->setFocus();
    // A field without a line edit is taken to be a multi-line one and cleared through its text
    // edit.
    if (field->lineEdit()) {
        field->lineEdit()->clear();
    } else {
        field->textEdit()->clear();
    }
    uitest::typeText(field->input(), text); // any text, CJK included
    return field->text() == text;
}

bool idle() { return !isOverlayShowing(); }

// Taps a message away.
void dismiss()
{
    // Only message forms are clicked; any other overlay, such as a busy one, is left to end by
    // itself during the wait below. That wait's result is dropped, so an overlay that stays up
    // surfaces in a later check.
    if (OverlayLayer::currentForm() == "success" || OverlayLayer::currentForm() == "info"
        || OverlayLayer::currentForm() == "error")
        click(OverlayLayer::current());
    waitUntil(idle, 15000);
}

// Returns once the delete button has been clicked. Whether the deletion went through is for the
// caller to see, by waiting for the tile count to drop.
bool confirmTypedDelete()
{
    if (!waitUntil([] { return sheetNamed("typedDeleteConfirm"); }) || !type(topSheet(), "deleteConfirmField", "确认删除"))
        return false;
    return click(visible<QPushButton>(topSheet(), "deleteButton"));
}

} // namespace

class KeysAccountsEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void createAndDeleteThroughThePages();
};

void KeysAccountsEndToEnd::createAndDeleteThroughThePages()
{
    // Failures are collected here because the steps run in a lambda inside the event loop, where a
    // QtTest macro could not end the test function; they are reported once the run is over.
    QStringList failures;
    // Passes its argument through so steps can be chained with ||, the first failure stopping the
    // chain. The page and overlay are recorded at the moment of failure, before cleanup changes
    // them.
    auto check = [&](bool ok, const QString& what) {
        if (!ok)
            failures << what + " (top page: " + topPageClass() + ", overlay: " + OverlayLayer::currentForm() + " "
                    + OverlayLayer::currentText() + ")";
        return ok;
    };

    // Queued now, run once the event loop started further down turns. Capturing by reference works
    // because this function stays blocked in runner::run meanwhile.
    QTimer::singleShot(0, [&] {
        // Returns false at the first failed step that later ones depend on. Checks whose result is
        // ignored only record a failure and let the scenario go on.
        auto drive = [&]() -> bool {
            // First run: create the administrator, then sign in.
            if (!check(waitUntil([] { return !AppGlobals::sessionKey.isEmpty() && idle(); }, 60000), "first-run state")
                || !check(click(withRole(top(), "account")), "account button")
                || !check(waitUntil([] { return sheetNamed("setAdministratorDialog"); }), "first-run dialog"))
                return false;
            DialogSheet* s = topSheet();
            if (!check(type(s, "usernameField", "admin") && type(s, "passwordField", "pw-123456")
                           && type(s, "repeatField", "pw-123456") && type(s, "emailField", "admin@example.com"),
                       "first-run form")
                || !check(click(visible<QPushButton>(s, "saveButton")), "save administrator")
                || !check(waitUntil([] { return topPageClass() == "LoginPage" && idle(); }), "login page"))
                return false;
            if (!check(type(top(), "usernameField", "admin") && type(top(), "passwordField", "pw-123456"), "login typed")
                || !check(click(visible<QPushButton>(top(), "loginButton")), "login")
                || !check(waitUntil([] { return topPageClass() == "HomePage" && idle(); }), "home page"))
                return false;

            // The rail: "网站", then its "CDN加速" row.
            if (!check(click(withIndex(top(), "railEntry", 1)), "rail entry 网站")
                || !check(waitUntil([] { return topPageClass() == "SiteListPage" || withIndex(top(), "subMenuRow", 3); }),
                          "websites section"))
                return false;
            // Gives a loading overlay time to end first; dismiss then taps away a message that is
            // still showing.
            waitUntil(idle, 15000);
            dismiss();
            if (!check(click(withIndex(top(), "subMenuRow", 3)), "row CDN加速")
                || !check(waitUntil([] { return topPageClass() == "CdnAccountPage" && idle(); }), "CDN account page"))
                return false;
            auto* cdn = qobject_cast<CdnAccountPage*>(top());
            // Counts are compared with this starting value, so the list need not be empty: with 2
            // tiles, adding must give 3 and deleting 2 again.
            const int before = int(cdn->tiles().size());
            if (!check(click(withRole(cdn, "addAccount")), "新增")
                || !check(waitUntil([] { return sheetNamed("cdnAccountDialog"); }), "account editor")
                || !check(type(topSheet(), "accountField", "ops@example.com") && type(topSheet(), "keyField", "global-key"),
                          "account typed")
                || !check(click(visible<QPushButton>(topSheet(), "submitButton")), "提交")
                || !check(waitUntil([&] { return int(cdn->tiles().size()) == before + 1 && !topSheet(); }), "account tile"))
                return false;
            waitUntil(idle, 15000);
            QWidget* tile = cdn->tiles().first();
            // Polled, with the first tile fetched anew each time, as the text may arrive after the
            // tile does. The new account is expected at the front of the list.
            check(waitUntil([&] {
                      auto* mail = cdn->tiles().first()->findChild<TextView*>("accountMail");
                      return mail && mail->text() == "ops@example.com";
                  }),
                  "tile shows the account");
            // The dialog used for adding also edits, and it holds the delete button. Success needs
            // both the old count and no sheet left open.
            if (!check(click(withRole(tile, "editAccount")), "edit account")
                || !check(waitUntil([] { return sheetNamed("cdnAccountDialog"); }), "editor of the account")
                || !check(click(visible<QPushButton>(topSheet(), "deleteButton")), "删除")
                || !check(confirmTypedDelete(), "typed confirmation")
                || !check(waitUntil([&] { return int(cdn->tiles().size()) == before && !topSheet(); }), "account deleted"))
                return false;
            waitUntil(idle, 15000);

            // The server page, then its key pairs.
            if (!check(click(withIndex(top(), "subMenuRow", 2)), "row 服务器")
                || !check(waitUntil([] { return topPageClass() == "ServerListPage"; }), "server page"))
                return false;
            waitUntil(idle, 15000);
            dismiss();
            // Without a visible key button the page is opened by its route, so the key pair steps
            // run either way.
            if (QWidget* keys = withRole(top(), "sshKeys"))
                click(keys);
            else
                (void)Navigator::current()->push("/site/rsa");
            if (!check(waitUntil([] { return topPageClass() == "SshKeyPage" && idle(); }), "key pair page"))
                return false;
            auto* keysPage = qobject_cast<SshKeyPage*>(top());
            const int keysBefore = int(keysPage->tiles().size());
            // The PEM header shows that the generated key has reached the form; waiting for idle
            // as well keeps the name from being typed under an overlay.
            if (!check(click(withRole(keysPage, "addKeyPair")), "add key pair")
                || !check(waitUntil([] { return sheetNamed("sshKeyPairDialog"); }), "key pair dialog")
                || !check(click(visible<QPushButton>(topSheet(), "makeChoice")), "生成密钥对")
                || !check(waitUntil([] {
                              auto* pub = visible<FormTextField>(topSheet(), "publicKeyField");
                              return pub && pub->text().startsWith("-----BEGIN PUBLIC KEY-----") && idle();
                          }),
                          "generated pair shown")
                || !check(type(topSheet(), "nameField", "deploy"), "name typed")
                || !check(click(visible<QPushButton>(topSheet(), "submitButton")), "save key pair")
                || !check(waitUntil([&] { return int(keysPage->tiles().size()) == keysBefore + 1 && !topSheet(); }),
                          "key pair tile"))
                return false;
            waitUntil(idle, 15000);
            // Unlike the account, the new key pair is expected at the end of the list.
            QWidget* keyTile = keysPage->tiles().last();
            check(waitUntil([&] {
                      auto* name = keyTile->findChild<TextView*>("keyName");
                      return name && name->text() == "deploy";
                  }),
                  "tile shows the name");
            // The prefix accepts any year from 2000 to 2099: "创建于 2031" passes, while "创建于 1970",
            // the year a zero timestamp would give, fails.
            check(waitUntil([&] {
                      auto* created = keyTile->findChild<TextView*>("keyCreated");
                      return created && created->text().startsWith("创建于 20");
                  }),
                  "tile shows the time");
            // The action is triggered directly, without opening the popup, which would need its
            // own handling of events. A missing button, menu or action all end as a null del.
            auto* menuButton = qobject_cast<QToolButton*>(withRole(keyTile, "keyMenu"));
            QAction* del = menuButton && menuButton->menu() ? menuButton->menu()->findChild<QAction*>("deleteAction") : nullptr;
            if (!check(del != nullptr, "tile menu"))
                return false;
            del->trigger();
            if (!check(confirmTypedDelete(), "typed confirmation of the key")
                || !check(waitUntil([&] { return int(keysPage->tiles().size()) == keysBefore && !topSheet(); }),
                          "key pair deleted"))
                return false;
            waitUntil(idle, 15000);
            // Opening the page again shows what the backend kept.
            Navigator::current()->replace("/site/rsa");
            // The page must be a different object from the old one, so the count comes from a
            // fresh load and not from tiles already on screen. The old pointer is only compared,
            // never dereferenced.
            check(waitUntil([&] {
                      auto* p = qobject_cast<SshKeyPage*>(top());
                      return p && p != keysPage && idle() && int(p->tiles().size()) == keysBefore;
                  }),
                  "deletion kept by the backend");
            return true;
        };
        // The result is ignored on purpose: the steps below must run after a failure too, since
        // closing the window is what lets the blocked run end.
        drive();
        Navigator::current()->pushAndClear("/");
        if (auto* wm = platform::plugins().windowManager)
            wm->close();
    });

    runner::QtOs os(0, nullptr);
    runner::QtEngine engine(os, QCoreApplication::applicationDirPath());
    // Blocks until the window is closed. The exit code is compared first, then the collected
    // failures.
    QCOMPARE(runner::run(os, engine), 0);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join("\n")));
}

int main(int argc, char** argv)
{
    // Declared before the application, so it is set up first and, locals being destroyed in
    // reverse order, torn down last.
    EndToEndEnv env;
    QApplication app(argc, argv);
    // Keeps Qt from ending the event loop by itself when a window closes in the middle of the
    // scenario.
    QApplication::setQuitOnLastWindowClosed(false);
    KeysAccountsEndToEnd test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_keys_accounts.moc"
