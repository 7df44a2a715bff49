// A first run as a user goes through it: the runner starts, the application starts the backend library, the first
// administrator is created, the user signs in and every route opens without an error message; then the window
// closes through the exit request.
#include "core/AppGlobals.h"
#include "runner/QtEngine.h"
#include "runner/QtOs.h"
#include "runner/Runner.h"
#include "ui/DialogLayer.h"
#include "shell/Navigator.h"
#include "ui/Overlay.h"
#include "shell/Page.h"
#include "AppRoutes.h"
#include "articles/AiServicePage.h"
#include "ui/SharedText.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Polls until pred holds, keeping the event loop running; false after timeoutMs.
bool waitUntil(const std::function<bool()>& pred, int timeoutMs = 20000)
{
    return QTest::qWaitFor(pred, timeoutMs);
}

QString topPageClass()
{
    Navigator* nav = Navigator::current();
    Page* top = nav ? nav->top() : nullptr;
    return top ? QString::fromLatin1(top->metaObject()->className()) : QString();
}

template <typename T = QWidget> T* visibleChild(QWidget* root, const QString& name)
{
    if (!root)
        return nullptr;
    for (T* w : root->findChildren<T*>(name))
        if (w->isVisible())
            return w;
    return nullptr;
}

QWidget* visibleWithRole(const QString& role)
{
    Navigator* nav = Navigator::current();
    if (!nav || !nav->top())
        return nullptr;
    for (QWidget* w : nav->top()->findChildren<QWidget*>())
        if (w->isVisible() && w->property("role").toString() == role)
            return w;
    return nullptr;
}

bool type(QWidget* root, const QString& fieldName, const QString& text)
{
    QWidget* field = visibleChild(root, fieldName);
    QLineEdit* edit = field ? field->findChild<QLineEdit*>() : nullptr;
    if (!edit)
        return false;
    edit->setFocus();
    edit->clear();
    QTest::keyClicks(edit, text);
    return edit->text() == text;
}

bool click(QWidget* w)
{
    if (!w)
        return false;
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    return true;
}

bool overlayIdle() { return !isOverlayShowing(); }

// The card of a provider in a section of "/api", or nullptr.
QWidget* accountCard(AiServicePage* page, const QString& name)
{
    if (page)
        for (QWidget* c : page->cards(AiServicePage::TextSection))
            if (auto* t = c->findChild<TextView*>("cardTitle"); t && t->text() == name)
                return c;
    return nullptr;
}

// On "/api" a preset text account is set up through its dialog; the fresh page shows its card set up.
bool setUpTextAccount(const std::function<bool(bool, const QString&)>& check)
{
    Navigator::current()->pushAndClear("/api");
    QPointer<AiServicePage> page = qobject_cast<AiServicePage*>(Navigator::current()->top());
    QWidget* card = nullptr;
    waitUntil([&] { return overlayIdle() && (card = accountCard(page, "DeepSeek")); }, 5000);
    QWidget* cover = card ? card->findChild<QWidget*>("setUpCover") : nullptr;
    if (!check(cover && cover->isVisible(), "preset DeepSeek card waits for its set-up") || !click(cover))
        return false;
    DialogSheet* sheet = nullptr;
    waitUntil([&] {
        sheet = DialogLayer::current() && !DialogLayer::current()->sheets().isEmpty()
            ? DialogLayer::current()->sheets().last()
            : nullptr;
        return sheet && sheet->objectName() == "aiAccountDialog";
    });
    if (!check(sheet && type(sheet, "API_KEY", "sk-e2e-0123456789"), "account dialog typed")
        || !click(visibleChild<QPushButton>(sheet, "submitButton")))
        return false;
    QWidget* done = nullptr;
    const bool shown = waitUntil([&] {
        auto* fresh = qobject_cast<AiServicePage*>(Navigator::current()->top());
        done = fresh && !page ? accountCard(fresh, "DeepSeek") : nullptr;
        return done && overlayIdle() && !done->findChild<QWidget*>("setUpCover")->isVisible();
    });
    return check(shown && done->findChild<TextView*>("cardLine2")->text().endsWith("6789"),
                 "the set-up account shows its card");
}

// With E2E_SHOTS_DIR set, saves what the window shows (for looking at it, not for checking).
void snapshot(const QString& name)
{
    const QString dir = qEnvironmentVariable("E2E_SHOTS_DIR");
    Navigator* nav = Navigator::current();
    if (dir.isEmpty() || !nav)
        return;
    QTest::qWait(300);
    nav->window()->grab().save(dir + "/" + name + ".png");
}

} // namespace

class EndToEndTest : public QObject {
    Q_OBJECT
private slots:
    void firstRunSignInAndEveryRoute();
};

void EndToEndTest::firstRunSignInAndEveryRoute()
{
    QStringList failures;
    QStringList routesOpened;
    auto check = [&](bool ok, const QString& what) {
        if (!ok)
            failures << what + " (top page: " + topPageClass() + ", overlay: " + OverlayLayer::currentForm() + " "
                    + OverlayLayer::currentText() + ")";
        return ok;
    };

    QTimer::singleShot(0, [&] {
        auto drive = [&]() -> bool {
            // The home page's sign-in check finds the first-run state and holds a set-up key.
            if (!check(waitUntil([] { return !AppGlobals::sessionKey.isEmpty() && overlayIdle(); }, 60000),
                       "first-run sign-in"))
                return false;
            if (!check(click(visibleWithRole("account")), "account button"))
                return false;
            DialogSheet* sheet = nullptr;
            check(waitUntil([&] {
                      sheet = DialogLayer::current() && !DialogLayer::current()->sheets().isEmpty()
                          ? DialogLayer::current()->sheets().last()
                          : nullptr;
                      return sheet && sheet->objectName() == "setAdministratorDialog";
                  }),
                  "first-run dialog opens");
            if (!sheet)
                return false;
            bool typed = type(sheet, "usernameField", "admin") && type(sheet, "passwordField", "pw-123456")
                && type(sheet, "repeatField", "pw-123456") && type(sheet, "emailField", "admin@example.com");
            if (!check(typed, "first-run form typed") || !check(click(visibleChild<QPushButton>(sheet, "saveButton")), "save"))
                return false;
            // The start-up runs again: nobody is signed in now, so the login page opens.
            if (!check(waitUntil([] { return topPageClass() == "LoginPage" && overlayIdle(); }), "login page"))
                return false;
            Page* login = Navigator::current()->top();
            typed = type(login, "usernameField", "admin") && type(login, "passwordField", "pw-123456");
            if (!check(typed, "login typed") || !check(click(visibleChild<QPushButton>(login, "loginButton")), "login"))
                return false;
            if (!check(waitUntil([] {
                           return intOf(AppGlobals::currentAdmin, "id") == 1 && topPageClass() == "HomePage" && overlayIdle();
                       }),
                       "signed in on the home page"))
                return false;
            snapshot("signed_in");
            // E2E_HOLD_MS keeps the signed-in window up, for a screenshot of the real window under a display.
            QTest::qWait(qEnvironmentVariableIntValue("E2E_HOLD_MS"));
            for (const QString& name : routes::names()) {
                Navigator::current()->pushAndClear(name);
                // Give the page's loading requests time to come back.
                waitUntil([] { return overlayIdle(); }, 5000);
                QTest::qWait(150);
                check(OverlayLayer::currentForm() != "error", "route " + name + " shows no error");
                if (name == "/site/host" || name == "/setting/admin")
                    snapshot(name.mid(1).replace('/', '_'));
                check(!topPageClass().isEmpty(), "route " + name + " has a page");
                routesOpened << name;
                if (OverlayLayer::currentForm() == "error" || OverlayLayer::currentForm() == "info")
                    click(OverlayLayer::current());
            }
            setUpTextAccount(check);
            return true;
        };
        drive();
        // Close through the exit request, as the title bar's close button does.
        Navigator::current()->pushAndClear("/");
        if (auto* wm = platform::plugins().windowManager)
            wm->close();
    });

    runner::QtOs os(0, nullptr);
    runner::QtEngine engine(os, QCoreApplication::applicationDirPath());
    const int rc = runner::run(os, engine);
    QCOMPARE(rc, 0);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join("\n")));
    QCOMPARE(routesOpened.size(), routes::names().size());
    QCOMPARE(routesOpened.size(), 37);
}

int main(int argc, char** argv)
{
    // A home of our own and a free loopback port: never the user's files, never 16898.
    QTemporaryDir home(QDir::tempPath() + "/tarnvoxel-e2e-XXXXXX");
    qputenv("HOME", home.path().toLocal8Bit());
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_DATA_HOME");
    quint16 port = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
    }
    qputenv("TARNVOXEL_TEST_PORT", QByteArray::number(port));
    AppGlobals::reset(); // this program links the application library, whose globals were set before main
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    EndToEndTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_end_to_end.moc"
