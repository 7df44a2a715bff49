#include "account/SessionCheck.h"

#include "core/AppGlobals.h"
#include "core/Session.h"
#include "core/Startup.h"
#include "core/SystemRpc.h"
#include "ui/Style.h"
#include "account/UpdateDialog.h"
#include "ui/DialogLayer.h"
#include "shell/SignOut.h"
#include "ui/Guard.h"
#include "ui/IconCatalog.h"
#include "shell/Navigator.h"
#include "ui/Overlay.h"

#include <QDateTime>
#include <utility>
#include <qcoro/qcorotimer.h>

std::chrono::milliseconds& sessionRetryDelay()
{
    static std::chrono::milliseconds delay{3000};
    return delay;
}

namespace {

qint64 nowSeconds()
{
    return QDateTime::currentMSecsSinceEpoch() * 1000 / 1000000;
}

void showTryOverlay(const SessionCheckState& st)
{
    if (st.started)
        showLoadingOverlay();
    else if (st.retryCount == 0)
        showLoadingOverlay(QStringLiteral("准备启动"));
    // Later tries leave the overlay as the previous try left it.
}

// The update question is not awaited: the check goes on without its answer.
QCoro::Task<> offerUpdate(QPointer<QWidget> owner, bool forced, QString text)
{
    // An offer waits for the question before it (the usage agreement); a forced update cannot wait.
    if (!forced)
        co_await dialogs::untilQuestionsAnswered();
    if (owner)
        co_await showUpdateDialog(owner, forced, text);
}

} // namespace

QCoro::Task<bool> startSessionCheck(std::shared_ptr<SessionCheckState> st)
{
    bool firstTry = true;
    for (;;) {
        if (!st->page)
            co_return false;
        showTryOverlay(*st);
        if (std::exchange(firstTry, false)) {
            // A backend this program is launching is asked once it listens, not before: a try on its closed
            // port would cost a whole retry delay.
            co_await startup::untilBackendListens();
            if (!st->page)
                co_return false;
        }
        Json reply = co_await rpcAdminAuth();
        if (!st->page)
            co_return false;
        st->retryDue = false;
        const bool ready = co_await handleSessionReply(*st, reply);
        if (!st->retryDue)
            co_return ready;
        if (!co_await retrySessionCheck(st))
            co_return false;
    }
}

QCoro::Task<bool> retrySessionCheck(const std::shared_ptr<SessionCheckState>& st)
{
    co_await QCoro::sleepFor(sessionRetryDelay());
    co_return bool(st->page);
}

QCoro::Task<bool> handleSessionReply(SessionCheckState& st, const Json& reply)
{
    const std::int64_t code = json::codeOf(reply);
    if (code == 0) {
        AppGlobals::latestVersion = qtextOf(reply, "version");
        if (intOf(reply, "status") == 0) {
            // The overlay fades out over the login page, which is built meanwhile rather than after the fade.
            closeLoadingOverlay();
            if (Navigator* nav = Navigator::current(); nav && st.page) // else the page that replaced it decides
                nav->replace(QStringLiteral("/login"));
            co_return false;
        }
        if (!Session::acceptSignIn(reply, Session::AdminRule::KeepUnlessNamed)) {
            showErrorToast(QStringLiteral("系统初始化错误01"));
            co_return false;
        }
        // Not awaited: the home page puts up its own loading form next, which takes over from this one's fade-out
        // instead of waiting for it.
        closeLoadingOverlay();
        co_return true;
    }
    if (code == -2) {
        logOut();
        co_return false;
    }
    if (code == -12) {
        co_await hideLoadingOverlay();
        if (!st.page)
            co_return false;
        launch(offerUpdate(st.page, true, qtextOf(reply, "msg")));
        co_return false;
    }
    if (code == -7 || code == -13) {
        showFatalMessage(qtextOf(reply, "msg") + QStringLiteral("，请联系客服。"));
        co_return false;
    }
    QString msg = qtextOf(reply, "msg");
    if (msg.contains(QStringLiteral("admin.auth")))
        msg = QStringLiteral("正在启动");
    if (code == -3)
        msg = QStringLiteral("即将开启");
    // A start that failed says so for good: its message stands without a turning indicator over it.
    if (AppGlobals::startErrorText.isEmpty())
        showLoadingOverlay(msg);
    else
        showLoadingOverlayWithIcon(icon::errorOutline, AppGlobals::startErrorText);
    ++st.retryCount;
    st.retryDue = true;
    co_return false;
}

void showFatalMessage(const QString& text)
{
    showLoadingOverlayWithIcon(icon::lock, text);
}

bool isNewerVersion(const QString& latest, const QString& installed)
{
    auto digits = [](QString v, bool* ok) {
        v.remove(u'.');
        return v.toLongLong(ok, 10);
    };
    bool okLatest = false, okInstalled = false;
    const qint64 newest = digits(latest, &okLatest);
    const qint64 own = digits(installed, &okInstalled);
    // An empty or malformed version is no reason to ask anybody to upgrade.
    return okLatest && okInstalled && own < newest;
}

QCoro::Task<> checkForUpdate(SessionCheckState& st)
{
    const qint64 now = nowSeconds();
    Json& status = AppGlobals::startStatus;
    const bool throttled = st.started && now - intOf(status, "time") <= 300;
    bool offer = false;
    if (!throttled) {
        status["time"] = now;
        offer = isNewerVersion(AppGlobals::latestVersion, AppGlobals::appVersion)
            && Session::appConfigFlag("auto_upgrade");
    }
    status["status"] = true;
    st.retryCount = 0;
    // The state is not touched after this: the page that owns it may go while the offer is up.
    const QPointer<QWidget> page = st.page;
    if (offer)
        co_await offerUpdate(page, false, QString());
}

