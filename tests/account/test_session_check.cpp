// The sign-in check against the test backend: the retry loop and its overlay texts while the backend is down,
// the reply codes, the update check and its dialog, and signing out.
#include "core/AppGlobals.h"
#include "core/KeyFiles.h"
#include "core/PortOwner.h"
#include "core/Startup.h"
#include "core/Preferences.h"
#include "ui/ConfirmDialogs.h"
#include "ui/Guard.h"
#include "ui/IconCatalog.h"
#include "account/LoginPage.h"
#include "account/SessionCheck.h"
#include "account/UpdateDialog.h"
#include "shell/SignOut.h"
#include "ui/SharedText.h"
#include "support/TestBackend.h"
#include "support/TestEnv.h"
#include "support/PageFixture.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTcpServer>
#include <QtTest>
#include "support/TestMain.h"

using namespace std::chrono_literals;

namespace {

// Port 0 lets the system choose a free port. The listener is destroyed on return, so a connection
// to that port is refused at once instead of timing out.
quint16 closedPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort(); // closed again when s goes
}

// An HTTP error with an HTML body, as a proxy or a busy server might give, so the client cannot
// find a reply code in it.
TestBackend::Answer status(int code)
{
    TestBackend::Answer a;
    a.status = code;
    a.body = "<html>busy</html>";
    a.contentType = "text/html";
    return a;
}

// Runs the event loop until the task is ready, then moves it out for its result, so a task can be
// finished just once. On a timeout it ends the program through qFatal, because there is no T to
// return.
template <typename T> T finish(QCoro::Task<T>& task, int ms = 10000)
{
    if (!QTest::qWaitFor([&] { return task.isReady(); }, ms))
        qFatal("task did not finish");
    return QCoro::waitFor(std::move(task));
}

} // namespace

// Runs the sign-in check and the update check directly, without the page that normally starts
// them. A plain widget stands for that page, and a shared state carries the retry count and
// whether this is a first start. Tests script replies to admin.auth, start the task, and read its
// result, the overlay, the dialogs and the globals. A true result means signed in; false means the
// check ended some other way. The retry delay is shortened for the whole run, and several waits
// are sized to it.
class SessionCheckTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestBackend> backend;
    std::unique_ptr<testenv::Session> session;
    std::unique_ptr<signin::Window> window;
    signin::RecordingLauncher launcher;
    // Guarded because tests delete the page while a check is running. It is a child of the
    // window's root and is otherwise deleted with the window.
    QPointer<QWidget> page;

    // With started false the check acts as on a cold start and shows its texts. With true it is a
    // re-visit, which shows the bare indicator as requests go out.
    std::shared_ptr<SessionCheckState> newCheck(bool started = false)
    {
        auto st = std::make_shared<SessionCheckState>();
        st->page = page;
        st->started = started;
        return st;
    }

private slots:
    void initTestCase()
    {
        testenv::isolate();
        platform::plugins().urlLauncher = &launcher;
        // The function returns a reference, so this sets the delay for the run. The 290 ms gap
        // check and the 500 and 700 ms quiet periods below depend on this value.
        sessionRetryDelay() = 300ms;
    }
    void cleanupTestCase() { platform::plugins().urlLauncher = nullptr; }
    void init()
    {
        backend = std::make_unique<TestBackend>();
        session = std::make_unique<testenv::Session>(backend->baseUrl());
        // The update dialogs build their download address from this site.
        AppGlobals::appConfig = Json{{"site_url", "https://maker.example/down"}};
        window = std::make_unique<signin::Window>();
        page = new QWidget(window->root.get());
        launcher.launched.clear();
    }
    void cleanup()
    {
        // One test replaces this lookup. Restoring it here works even when that test stops early
        // at a failed check, as cleanup still runs.
        portowner::lookup() = portowner::listenerUid;
        window.reset();
        session.reset();
        backend.reset();
    }

    void retriesUntilTheBackendAnswers_data();
    void retriesUntilTheBackendAnswers();
    void refusedConnectionShowsStartErrorText();
    void anotherAccountsPortIsNeverSentTo_data();
    void anotherAccountsPortIsNeverSentTo();
    void signInHandsTheLoadingFormOn();
    void nobodySignedInOpensLogin();
    void unusableKeyStopsWithError();
    void replyCodes_data();
    void replyCodes();
    void forcedUpdateCannotBeClosed();
    void updateOfferWaitsForTheAgreement();
    void stopsWhenThePageGoes();
    void updateCheck_data();
    void updateCheck();
    void logOutResetsEverything();
};

// Each row has one more text than failures, since the successful try also records the overlay.
// With {500, 503} there are three tries: the first sees 准备启动 and the two after a failure see 正在启动.
void SessionCheckTest::retriesUntilTheBackendAnswers_data()
{
    QTest::addColumn<QList<int>>("failures"); // HTTP statuses answered before success (0: code -3 reply)
    QTest::addColumn<QStringList>("texts");   // the overlay as each "admin.auth" arrives
    QTest::addColumn<bool>("started");
    QTest::newRow("cold start, 500s") << QList<int>{500, 503} << QStringList{"准备启动", "正在启动", "正在启动"} << false;
    QTest::newRow("about to open") << QList<int>{0} << QStringList{"准备启动", "即将开启"} << false;
    // A re-visit shows the bare indicator at every try; the retry text shows only during the wait.
    QTest::newRow("re-visit has no text") << QList<int>{500} << QStringList{"", ""} << true;
}

// Scripts the failures followed by one good reply and lets the check run to its end. It then
// compares what the overlay showed at each try, the gaps between tries, and the state the good
// reply left behind.
void SessionCheckTest::retriesUntilTheBackendAnswers()
{
    QFETCH(QList<int>, failures);
    QFETCH(QStringList, texts);
    QFETCH(bool, started);
    for (int code : failures)
        backend->script("admin.auth", code ? status(code) : TestBackend::json(signin::failure(-3, "wait")));
    const QString key = crypto::randomHex(32);
    backend->script("admin.auth", signin::authReply(1, signin::admin(1), key, "26.06.03"));
    QStringList seen;
    QList<qint64> at;
    QElapsedTimer clock;
    clock.start();
    // Reads the overlay at the moment a request arrives, before its answer can change the text.
    // Other requests are skipped so that the list lines up with the tries.
    connect(backend.get(), &TestBackend::requestReceived, this, [&] {
        if (backend->requests.last().method() == "admin.auth") {
            seen << OverlayLayer::currentText();
            at << clock.elapsed();
        }
    });

    auto st = newCheck(started);
    auto task = startSessionCheck(st);
    QVERIFY(finish(task));
    QCOMPARE(seen, texts);
    // Failed tries are counted, the successful one is not: two failures and a success make three
    // requests but a count of 2.
    QCOMPARE(st->retryCount, int(failures.size()));
    // Compares neighbouring arrival times. The 290 leaves 10 ms of slack below the 300 ms delay
    // for timer rounding.
    for (int i = 1; i < at.size(); ++i)
        QVERIFY2(at[i] - at[i - 1] >= 290, "tries must be a retry delay apart");
    QCOMPARE(AppGlobals::sessionKey, key);
    QCOMPARE(AppGlobals::appPreferences->getText("access_token").value_or(""), "token-" + key.left(6));
    QCOMPARE(intOf(AppGlobals::currentAdmin, "id"), 1);
    QTRY_VERIFY(!isOverlayShowing());
}

// The backend is unreachable at first, then its start error is set, then it comes up, all within
// one running check. The loop has to pick up each change without being restarted.
void SessionCheckTest::refusedConnectionShowsStartErrorText()
{
    AppGlobals::backendBaseUrl = QStringLiteral("http://127.0.0.1:%1").arg(closedPort());
    auto st = newCheck();
    auto task = startSessionCheck(st);
    QTRY_COMPARE(st->retryCount, 1);
    QTRY_COMPARE(OverlayLayer::currentText(), QString("正在启动"));
    // The backend library failed to start: its text wins over the reply's.
    AppGlobals::startErrorText = QStringLiteral("启动异常，请联系客服。");
    // The error text is set while the loop waits between tries, so the next failure is the one
    // that has to show it.
    QTRY_COMPARE(st->retryCount, 2);
    QTRY_COMPARE(OverlayLayer::currentText(), QString("启动异常，请联系客服。"));
    QTRY_COMPARE(OverlayLayer::currentForm(), QString("loading"));
    // A final message: no turning indicator above it.
    QCOMPARE(OverlayLayer::currentIcon(), icon::errorOutline);
    // The backend comes up.
    const QString key = crypto::randomHex(32);
    backend->script("admin.auth", signin::authReply(2, signin::admin(3, "amy"), key));
    // The address changes under the running task. The check succeeds only because a later try uses
    // the new address instead of one remembered from the start.
    AppGlobals::backendBaseUrl = backend->baseUrl();
    QVERIFY(finish(task));
    QCOMPARE(AppGlobals::sessionKey, key);
    QCOMPARE(textOf(AppGlobals::currentAdmin, "username"), std::string("amy"));
}

// The number is added to the account's own user id in the test, so 0 means the same account and 1
// a different one. A port without a listener is not refused, since the backend may simply not be
// up yet.
void SessionCheckTest::anotherAccountsPortIsNeverSentTo_data()
{
    QTest::addColumn<int>("owner"); // -1: nobody listens; 0: this account; 1: another one
    QTest::newRow("nobody listens yet") << -1;
    QTest::newRow("this account's backend") << 0;
    QTest::newRow("another account's program") << 1;
}

// Every request carries the sign-in token: a listener of another account on the backend's port gets none, and
// the start-up says why instead of turning on.
void SessionCheckTest::anotherAccountsPortIsNeverSentTo()
{
    QFETCH(int, owner);
    // Stores a token beforehand, so there is something that a request to the wrong listener would
    // give away.
    session->prefs->setText("access_token", "tok-secret");
    backend->script("admin.auth", signin::authReply(2, signin::admin(3, "amy"), crypto::randomHex(32)));
    // Stands in for the system's answer about who listens on the port. For user id 1000, owner 1
    // gives 1001, while a negative owner gives no answer.
    portowner::lookup() = [owner](quint16) -> std::optional<uint> {
        if (owner < 0)
            return std::nullopt;
        return uint(::geteuid()) + uint(owner);
    };
    // Must run before the check starts: it decides the refusal that the loop then respects.
    startup::checkBackendPortOwner();
    QCOMPARE(portowner::refused(), owner == 1);
    auto st = newCheck();
    auto task = startSessionCheck(st);
    if (owner != 1) {
        QVERIFY(finish(task));
        QCOMPARE(backend->count("admin.auth"), 1);
        QVERIFY(AppGlobals::startErrorText.isEmpty());
        return;
    }
    // Two counted tries with no request recorded show that the loop keeps going but holds back
    // each send while the port is refused.
    QTRY_COMPARE(st->retryCount, 2);
    QVERIFY(AppGlobals::startErrorText.contains(QString::number(keyfiles::backendPort())));
    QVERIFY(AppGlobals::startErrorText.contains(QStringLiteral("另一个用户")));
    QTRY_COMPARE(OverlayLayer::currentText(), AppGlobals::startErrorText);
    QCOMPARE(OverlayLayer::currentIcon(), icon::errorOutline);
    QCOMPARE(backend->requests.size(), 0);
    // The check would go on retrying, so removing its page ends it, and the task is finished
    // before this function's locals go.
    page->deleteLater();
    QTRY_VERIFY(task.isReady());
}

// Signed in: the home page's loading form (its lists) follows at once, so the mask stays up between the two
// instead of fading out and back in.
void SessionCheckTest::signInHandsTheLoadingFormOn()
{
    // Counts the overlay's hide events. Returning false lets each event carry on to the overlay,
    // so the filter watches without changing what happens.
    struct Hides : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            count += e->type() == QEvent::Hide;
            return false;
        }
    } hides;
    window->overlay->installEventFilter(&hides);
    backend->script("admin.auth", signin::authReply(1, signin::admin(1), crypto::randomHex(32)));
    auto task = startSessionCheck(newCheck());
    QTRY_VERIFY(window->overlay->isVisible());
    QVERIFY(finish(task));
    showLoadingOverlay(); // what the home page does next
    // A brief flicker would be missed by looking at visibility alone, since the overlay could hide
    // and show again between two looks. The count catches it.
    QCOMPARE(hides.count, 0);
    QVERIFY(window->overlay->isVisible());
    QCOMPARE(OverlayLayer::currentForm(), QString("loading"));
    closeLoadingOverlay();
    QTRY_VERIFY(!isOverlayShowing());
    window->overlay->removeEventFilter(&hides);
}

// Status 0 ends the check with false and opens the login page as the sole page. The session key
// and stored token are cleared, yet the latest version from the same reply is kept.
void SessionCheckTest::nobodySignedInOpensLogin()
{
    window->nav->replace("/site/host");
    backend->script("admin.auth", signin::authReply(0, signin::admin(0), crypto::randomHex(32), "26.07.01"));
    auto task = startSessionCheck(newCheck());
    QVERIFY(!finish(task));
    QTRY_VERIFY(window->topAs<LoginPage>());
    QTRY_COMPARE(window->nav->pages().size(), 1);
    QTRY_VERIFY(AppGlobals::sessionKey.isEmpty());
    QTRY_VERIFY(!AppGlobals::appPreferences->contains("access_token"));
    QTRY_COMPARE(AppGlobals::latestVersion, QString("26.07.01"));
    QTRY_VERIFY(!isOverlayShowing());
}

// The reply claims status 1, but its key cannot be opened. That is a final error and not a failed
// try, so the check ends, the administrator stays at id 0 and no second request follows.
void SessionCheckTest::unusableKeyStopsWithError()
{
    Json inner = Json{{"status", 1}, {"access_token", "t"}, {"uni_key", "not-sealed"}, {"admin", signin::admin(1)}};
    backend->script("admin.auth", signin::sealedReply(inner));
    auto st = newCheck();
    auto task = startSessionCheck(st);
    QVERIFY(!finish(task));
    QTRY_COMPARE(OverlayLayer::currentForm(), QString("error"));
    QTRY_COMPARE(OverlayLayer::currentText(), QString("系统初始化错误01"));
    QCOMPARE(intOf(AppGlobals::currentAdmin, "id"), 0);
    // A retry comes from a timer: watched through a window longer than its delay.
    QVERIFY(uitest::neverWithin(500, [&] { return backend->count("admin.auth") > 1; }));
    QCOMPARE(backend->count("admin.auth"), 1); // no retry
}

// The first two codes show the backend's message, 已停用, with ，请联系客服。 added to it. The last has
// empty form and text because it opens the update dialog in place of the overlay.
void SessionCheckTest::replyCodes_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("text");
    QTest::newRow("-7 fatal") << -7 << "loading" << "已停用，请联系客服。";
    QTest::newRow("-13 fatal") << -13 << "loading" << "已停用，请联系客服。";
    QTest::newRow("-12 forced update") << -12 << "" << "";
}

// None of these codes may lead to a retry, unlike -3 or an HTTP error. The quiet period at the end
// is longer than the retry delay, so a retry would show up in it.
void SessionCheckTest::replyCodes()
{
    QFETCH(int, code);
    QFETCH(QString, form);
    QFETCH(QString, text);
    backend->script("admin.auth", signin::failure(code, "已停用"));
    auto task = startSessionCheck(newCheck());
    QVERIFY(!finish(task));
    if (code == -12) {
        QTRY_VERIFY(!isOverlayShowing());
        QTRY_VERIFY(window->topSheet());
        QCOMPARE(window->topSheet()->objectName(), QString("updateDialog"));
    } else {
        QTRY_COMPARE(OverlayLayer::currentForm(), form);
        QTRY_COMPARE(OverlayLayer::currentText(), text);
        QTRY_COMPARE(OverlayLayer::currentIcon(), icon::lock);
        QTest::mouseClick(window->overlay, Qt::LeftButton); // a tap does not dismiss it
        QCOMPARE(OverlayLayer::currentText(), text);
        showInfoToast("x"); // leave the window clean for the next row
    }
    QVERIFY(uitest::neverWithin(500, [&] { return backend->count("admin.auth") > 1; }));
    QCOMPARE(backend->count("admin.auth"), 1);
}

// Checks each way out of a forced update: there is no later button, Esc is ignored, and a download
// leaves the sheet open.
void SessionCheckTest::forcedUpdateCannotBeClosed()
{
    backend->script("admin.auth", signin::failure(-12, "请升级到 26.07.01"));
    auto task = startSessionCheck(newCheck());
    QVERIFY(!finish(task));
    QTRY_VERIFY(window->topSheet());
    DialogSheet* sheet = window->topSheet();
    QVERIFY(sheet);
    QCOMPARE(sheet->findChild<TextView*>("updateText")->text(), QString("请升级到 26.07.01"));
    QVERIFY(!sheet->findChild<QPushButton*>("laterButton"));
    QTest::keyClick(sheet, Qt::Key_Escape);
    QVERIFY(!sheet->isFinished());
    QTest::mouseClick(sheet->findChild<QPushButton*>("downloadButton"), Qt::LeftButton);
    QTRY_COMPARE(launcher.launched.size(), 1);
    // Site address, the forced flag and the running version make up the link. An optional update
    // sends must=false in the same place.
    QCOMPARE(launcher.launched[0].toString(), QString("https://maker.example/down?must=true&old=26.06.03"));
    QVERIFY(!sheet->isFinished()); // stays open after the download
}

// Deletes the page while the loop waits after its first failure. The task must end with false
// without touching the deleted page or asking again; 700 ms covers two retry delays.
void SessionCheckTest::stopsWhenThePageGoes()
{
    backend->script("admin.auth", status(500));
    auto st = newCheck();
    auto task = startSessionCheck(st);
    QTRY_COMPARE(backend->count("admin.auth"), 1);
    QTRY_COMPARE(st->retryCount, 1);
    delete page.data();
    QVERIFY(!finish(task));
    QVERIFY(uitest::neverWithin(700, [&] { return backend->count("admin.auth") > 1; }));
    QCOMPARE(backend->count("admin.auth"), 1);
}

// The version rows fit a comparison with the dots dropped: 26.06.03 reads as 260603, 26.06.10 as
// 260610, 3.0 as 30 and 1.0.0.0.0.0.0 as 1000000. So a row is newer by its number and not by its
// first part. Text without a number offers nothing.
void SessionCheckTest::updateCheck_data()
{
    QTest::addColumn<QString>("latest");
    QTest::addColumn<QString>("autoUpgrade"); // "true", "false", "" (absent), "1"
    QTest::addColumn<bool>("started");
    QTest::addColumn<int>("secondsSinceLast");
    QTest::addColumn<bool>("dialog");
    QTest::newRow("same version") << "26.06.03" << "true" << false << 0 << false;
    QTest::newRow("newer") << "26.06.10" << "true" << false << 0 << true;
    QTest::newRow("newer, no auto upgrade") << "26.06.10" << "" << false << 0 << false;
    QTest::newRow("newer, auto upgrade not boolean") << "26.06.10" << "1" << false << 0 << false;
    QTest::newRow("newer, auto upgrade false") << "26.06.10" << "false" << false << 0 << false;
    QTest::newRow("fewer digits, smaller number") << "3.0" << "true" << false << 0 << false;
    QTest::newRow("more digits, bigger number") << "1.0.0.0.0.0.0" << "true" << false << 0 << true;
    QTest::newRow("not a version") << "beta" << "true" << false << 0 << false;
    QTest::newRow("no version") << "" << "true" << false << 0 << false;
    // The limit is exclusive: 300 seconds after the last check is still too soon, 301 is enough.
    // The time counts for re-visits alone, as the last row shows.
    QTest::newRow("re-visit within 300 s") << "26.06.10" << "true" << true << 300 << false;
    QTest::newRow("re-visit after 300 s") << "26.06.10" << "true" << true << 301 << true;
    QTest::newRow("first start ignores the time") << "26.06.10" << "true" << false << 5 << true;
}

void SessionCheckTest::updateCheck()
{
    QFETCH(QString, latest);
    QFETCH(QString, autoUpgrade);
    QFETCH(bool, started);
    QFETCH(int, secondsSinceLast);
    QFETCH(bool, dialog);
    // Stores a real boolean for "true" and "false", a number for "1", and leaves the entry out for
    // an empty string, so the type of the value is tested as well as its content.
    if (autoUpgrade == "true" || autoUpgrade == "false")
        AppGlobals::appConfig["auto_upgrade"] = autoUpgrade == "true";
    else if (!autoUpgrade.isEmpty())
        AppGlobals::appConfig["auto_upgrade"] = autoUpgrade.toInt();
    AppGlobals::latestVersion = latest;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    AppGlobals::startStatus = Json{{"status", started}, {"time", now - secondsSinceLast}};
    auto st = newCheck(started);
    st->retryCount = 4;
    launch(checkForUpdate(*st));
    // Compared without waiting, so the retry count, set to 4 above, and the start status must both
    // be updated by the time launch returns.
    QCOMPARE(st->retryCount, 0);
    QCOMPARE(boolOf(AppGlobals::startStatus, "status"), true);
    QTRY_COMPARE(bool(window->topSheet()), dialog);
    const qint64 time = intOf(AppGlobals::startStatus, "time");
    // A re-visit within the limit keeps the old time; otherwise the 300 seconds would start again
    // at each visit and might never run out. In the other rows the time moves to the present.
    if (started && secondsSinceLast <= 300)
        QCOMPARE(time, now - secondsSinceLast);
    else
        QVERIFY(time >= now);
    if (!dialog)
        return;
    DialogSheet* sheet = window->topSheet();
    QCOMPARE(sheet->findChild<TextView*>("updateText")->text(),
             "已发布最新版 v" + latest + "，请到官网下载升级。");
    QTest::mouseClick(sheet->findChild<QPushButton*>("downloadButton"), Qt::LeftButton);
    QTRY_COMPARE(launcher.launched.value(0).toString(), QString("https://maker.example/down?must=false&old=26.06.03"));
    // The sheet is still there after the download click and closes with this button, which the
    // forced form does not have.
    QTest::mouseClick(sheet->findChild<QPushButton*>("laterButton"), Qt::LeftButton);
    QTRY_VERIFY(sheet->isFinished());
}

void SessionCheckTest::updateOfferWaitsForTheAgreement()
{
    // A question that must be answered is up (the usage agreement takes no Esc).
    auto* agreement = new DialogSheet;
    agreement->setClosesOnEscape(false);
    agreement->setFixedSize(200, 100);
    // Shows the agreement first, so the sheet stack is already occupied when the update check
    // wants to open its offer.
    auto asked = dialogs::showSheet(agreement, nullptr);
    QTRY_COMPARE(window->topSheet(), agreement);
    AppGlobals::appConfig["auto_upgrade"] = true;
    AppGlobals::latestVersion = "26.06.10";
    AppGlobals::startStatus = Json{{"status", false}, {"time", 0}};
    auto st = newCheck(false);
    launch(checkForUpdate(*st));
    // One question at a time: the offer waits.
    QVERIFY(uitest::neverWithin(600, [&] { return window->dialogs->sheets().size() != 1; }));
    // Answering the first question lets the waiting offer through. It must then be alone on the
    // stack, not on top of the agreement.
    agreement->finish(Json(true));
    QTRY_VERIFY(qobject_cast<UpdateDialog*>(window->topSheet()));
    QCOMPARE(window->dialogs->sheets().size(), 1);
    window->topSheet()->finish();
}

// Fills each piece of sign-in state and stacks two pages, then signs out. The token entry must go
// while an unrelated preference survives, so the store may not simply be emptied.
void SessionCheckTest::logOutResetsEverything()
{
    backend->script("admin.auth", signin::authReply(0, signin::admin(0), crypto::randomHex(32)));
    AppGlobals::currentAdmin = signin::admin(1);
    AppGlobals::sessionKey = crypto::randomHex(32);
    AppGlobals::appPreferences->setText("access_token", "tok");
    AppGlobals::appPreferences->setText("other", "kept");
    AppGlobals::selectedMenuIndex = 2;
    AppGlobals::selectedSubMenuIndex = 3;
    window->nav->replace("/site/host");
    window->nav->push("/site/cdn");
    logOut();
    // The current administrator becomes an object with id 0 and no other field, so the old
    // username is gone too.
    QTRY_COMPARE(AppGlobals::currentAdmin, Json({{"id", 0}}));
    QTRY_VERIFY(AppGlobals::sessionKey.isEmpty());
    QTRY_VERIFY(!AppGlobals::appPreferences->contains("access_token"));
    QCOMPARE(AppGlobals::appPreferences->getText("other").value_or(""), QString("kept"));
    QTRY_COMPARE(AppGlobals::selectedMenuIndex, 0);
    QTRY_COMPARE(AppGlobals::selectedSubMenuIndex, 0);
    QTRY_COMPARE(window->nav->pages().size(), 1);
}

TV_TEST_MAIN(SessionCheckTest)
#include "test_session_check.moc"
