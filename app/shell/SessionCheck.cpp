/*
 * Asks the server for the session at start-up and turns the answer into one outcome: ready, the
 * sign-in page, a forced update, a fatal message, or another try after a pause. startSessionCheck
 * runs the loop, and handleSessionReply decides by the reply's code and raises retryDue when the
 * loop should go round again. Both work on one shared SessionCheckState, whose page is tested
 * around the waits because it can vanish during them. checkForUpdate compares against the version
 * that a handled reply has stored, so it belongs after one.
 */
#include "shell/SessionCheck.h"

#include "core/AppGlobals.h"
#include "core/Preferences.h"
#include "core/ProtectedField.h"
#include "core/SystemRpc.h"
#include "shell/AppColors.h"
#include "shell/BrowserLinks.h"
#include "shell/ConfirmDialogs.h"
#include "shell/IconCatalog.h"
#include "shell/Navigator.h"
#include "shell/Overlay.h"
#include "shell/SharedButtons.h"
#include "shell/SharedText.h"

#include <QDateTime>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <qcoro/qcorotimer.h>

// Returned by reference, so a caller can shorten or lengthen the pause, and the next retry reads
// the changed value.
std::chrono::milliseconds& sessionRetryDelay()
{
    static std::chrono::milliseconds delay{3000};
    return delay;
}

namespace {

qint64 nowSeconds()
{
    // Whole seconds, cut and not rounded: 5999 ms gives 5999000 / 1000000 = 5.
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

// The forced form has no way out: no close icon, and Esc does nothing.
class UpdateSheet : public AlertSheet {
public:
    UpdateSheet(bool forced) : AlertSheet(confirmAlertStyle), forced_(forced) {}

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // Accepting the event ends its journey here, so neither the base sheet nor a parent widget
        // gets to act on the key.
        if (forced_ && event->key() == Qt::Key_Escape) {
            event->accept();
            return;
        }
        AlertSheet::keyPressEvent(event);
    }

private:
    bool forced_;
};

} // namespace

// The shared pointer is taken by value, so the coroutine frame keeps the state alive across the
// waits even when the caller drops its own copy. The answer is true only for a reply that
// handleSessionReply accepted; a vanished page ends the loop with false.
QCoro::Task<bool> startSessionCheck(std::shared_ptr<SessionCheckState> st)
{
    for (;;) {
        if (!st->page)
            co_return false;
        showTryOverlay(*st);
        Json reply = co_await rpcAdminAuth();
        if (!st->page)
            co_return false;
        // Cleared before the reply is handled because the handler only raises the flag. A value
        // left over from the previous try would make a final answer look like one more retry.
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

// State and reply are references that must outlive the waits in here; startSessionCheck holds both
// in its own frame while it awaits this task.
QCoro::Task<bool> handleSessionReply(SessionCheckState& st, const Json& reply)
{
    const std::int64_t code = json::codeOf(reply);
    if (code == 0) {
        AppGlobals::latestVersion = qtextOf(reply, "version");
        if (intOf(reply, "status") == 0) {
            co_await hideLoadingOverlay();
            if (!st.page)
                co_return false; // the home page went away meanwhile: its replacement decides
            if (Navigator* nav = Navigator::current())
                nav->replace(QStringLiteral("/login"));
            co_return false;
        }
        if (Preferences* prefs = AppGlobals::appPreferences)
            prefs->setText(QStringLiteral("access_token"), qtextOf(reply, "access_token"));
        const Json* uniKey = json::find(reply, "uni_key");
        // A missing key and one that storeSessionKey refuses end alike: an error toast and false,
        // without a retry because retryDue stays down.
        if (!uniKey || !storeSessionKey(*uniKey)) {
            showErrorToast(QStringLiteral("系统初始化错误01"));
            co_return false;
        }
        const Json admin = mapOf(reply, "admin");
        // An id of 0 or less carries no administrator and leaves currentAdmin as it was.
        if (intOf(admin, "id") > 0)
            AppGlobals::currentAdmin = admin;
        co_await hideLoadingOverlay();
        co_return true;
    }
    if (code == -2) {
        logOut(st.page);
        co_return false;
    }
    if (code == -12) {
        co_await hideLoadingOverlay();
        if (!st.page)
            co_return false;
        showUpdateDialog(st.page, true, qtextOf(reply, "msg"));
        co_return false;
    }
    if (code == -7 || code == -13) {
        showFatalMessage(qtextOf(reply, "msg") + QStringLiteral("，请联系客服。"));
        co_return false;
    }
    // Codes not handled above end here and are tried again. The text is the server's message
    // unless it mentions "admin.auth" or the code is -3, and a non-empty startErrorText outranks
    // all of these.
    QString msg = qtextOf(reply, "msg");
    if (msg.contains(QStringLiteral("admin.auth")))
        msg = QStringLiteral("正在启动");
    if (code == -3)
        msg = QStringLiteral("即将开启");
    showLoadingOverlay(AppGlobals::startErrorText.isEmpty() ? msg : AppGlobals::startErrorText);
    // Before the start, a count above 0 also keeps showTryOverlay from covering the message just
    // shown with its own text on the next try.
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

void checkForUpdate(SessionCheckState& st)
{
    const qint64 now = nowSeconds();
    Json& status = AppGlobals::startStatus;
    // Before the start the check runs whatever the time. Afterwards it rests for 300 seconds: with
    // a stored time of 1000, a call at 1300 is skipped and one at 1301 checks again.
    const bool throttled = st.started && now - intOf(status, "time") <= 300;
    if (!throttled) {
        // Stamped before the comparison, so a check that finds nothing new also begins a new rest
        // period.
        status["time"] = now;
        if (isNewerVersion(AppGlobals::latestVersion, AppGlobals::appVersion)) {
            const Json* autoUpgrade = json::find(AppGlobals::appConfig, "auto_upgrade");
            if (autoUpgrade && autoUpgrade->is_boolean() && autoUpgrade->get<bool>())
                showUpdateDialog(st.page);
        }
    }
    status["status"] = true;
    st.retryCount = 0;
}

// A forced update from version 2.1 gets the site followed by "?must=true&old=2.1". An empty result
// means that no site is configured, which the download button tests for.
QString updateDownloadAddress(bool forced)
{
    const QString site = qtextOf(AppGlobals::appConfig, "site_url");
    if (site.isEmpty())
        return {};
    return site + QStringLiteral("?must=") + (forced ? QStringLiteral("true") : QStringLiteral("false"))
        + QStringLiteral("&old=") + AppGlobals::appVersion;
}

void showUpdateDialog(QWidget* context, bool forced, const QString& text)
{
    Q_UNUSED(context);
    auto* sheet = new UpdateSheet(forced);
    sheet->setObjectName(QStringLiteral("updateDialog"));
    // The renamed sheet no longer matches its "#alertSheet" selectors, so they are renamed with
    // it; otherwise those rules would stop applying.
    sheet->setStyleSheet(sheet->styleSheet().replace(QStringLiteral("#alertSheet"), QStringLiteral("#updateDialog")));
    sheet->setProperty("forced", forced);
    QVBoxLayout* col = sheet->contentLayout();
    col->setContentsMargins(0, 5, 0, 10);
    TextView* title = buildPlainText(QStringLiteral("发现新版本"), {.color = AppColors::black(), .maxLines = 1});
    title->setObjectName(QStringLiteral("updateTitle"));
    title->setPixelSize(16);
    title->setWeight(QFont::Medium);
    col->addWidget(title);
    col->addSpacing(5);
    const QString body = text.isEmpty()
        ? QStringLiteral("已发布最新版 v") + AppGlobals::latestVersion + QStringLiteral("，请到官网下载升级。")
        : text;
    TextView* message = buildPlainText(body, {.color = AppColors::black87()});
    message->setObjectName(QStringLiteral("updateText"));
    col->addWidget(message);

    // The sheet may be gone or already finished when a button calls back, hence the weak pointer
    // and the isFinished test.
    QPointer<AlertSheet> guard(sheet);
    if (!forced) {
        QPushButton* later = buildFilledButton(QStringLiteral("暂不升级"), AppColors::grey(), [guard] {
            if (guard && !guard->isFinished())
                guard->finish(Json(false));
        });
        later->setObjectName(QStringLiteral("laterButton"));
        sheet->addButton(later);
    }
    QPushButton* download = buildFilledButton(QStringLiteral("马上下载"), AppColors::indigoAccent(), [forced] {
        const QString address = updateDownloadAddress(forced);
        if (address.isEmpty()) {
            showErrorToast(QStringLiteral("未配置下载地址"));
            return;
        }
        openInBrowser(address); // the dialog stays open
    });
    download->setObjectName(QStringLiteral("downloadButton"));
    sheet->addButton(download);
    dialogs::showSheet(sheet);
}

void logOut(QWidget* context)
{
    Q_UNUSED(context);
    // Administrator, key, token and menu selection are reset before the navigation, so the page
    // opened at "/" already finds the signed-out state.
    AppGlobals::currentAdmin = Json{{"id", 0}};
    AppGlobals::sessionKey.clear();
    if (Preferences* prefs = AppGlobals::appPreferences)
        prefs->remove(QStringLiteral("access_token"));
    AppGlobals::selectedMenuIndex = 0;
    AppGlobals::selectedSubMenuIndex = 0;
    if (Navigator* nav = Navigator::current())
        nav->pushAndClear(QStringLiteral("/"));
}
