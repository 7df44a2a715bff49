#include "core/Startup.h"

#include "core/AppGlobals.h"
#include "core/Completion.h"
#include "core/KeyFiles.h"
#include "core/PortOwner.h"
#include "core/Preferences.h"
#include "core/SystemRpc.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QProcess>
#include <QTimer>
#include <exception>
#include <memory>
#include <optional>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace startup {

const WindowOptions& windowOptions()
{
    static const WindowOptions o;
    return o;
}

void applyWindowOptions(platform::WindowManager& wm, const WindowOptions& o, const std::function<void()>& ready)
{
    if (wm.isFullScreen())
        wm.leaveFullScreen();
    if (wm.isMaximized())
        wm.unmaximize();
    if (wm.isMinimized())
        wm.restore();
    wm.setSize(o.size);
    if (o.centred)
        wm.center();
    wm.setMinimumSize(o.minimumSize);
    wm.setSkipTaskbar(o.skipTaskbar);
    wm.setTitle(o.title);
    wm.setTitleBarHidden(o.titleBarHidden);
    if (ready)
        ready();
}

void showMainWindow(platform::WindowManager& wm)
{
    wm.show();
    wm.focus();
}

QCoro::Task<> loadPreferences()
{
    static std::unique_ptr<Preferences> store;
    if (!store) {
        store = std::make_unique<Preferences>(Preferences::defaultPath());
        store->load(); // an unreadable file is moved aside by the store itself
    }
    AppGlobals::appPreferences = store.get();
    co_return;
}

BackendFiles backendFiles(const QString& programDir)
{
    BackendFiles f;
    const QDir base(QFileInfo(programDir).absoluteFilePath());
    f.assetDir = QDir::cleanPath(base.filePath(QStringLiteral("data/assets")));
    f.library = QDir(f.assetDir).filePath(QStringLiteral("libcorvisk.so"));
    f.program = QDir(f.assetDir).filePath(QStringLiteral("tarnvoxel"));
    f.ownPrograms << f.program << QCoreApplication::applicationFilePath();
    return f;
}

bool mayTerminate(qint64 pid, const QStringList& ownPrograms)
{
    if (pid <= 1 || pid == qint64(::getpid()) || pid > qint64(INT32_MAX))
        return false;
    const QString proc = QStringLiteral("/proc/%1").arg(pid);
    struct stat st {};
    if (::stat(QFile::encodeName(proc).constData(), &st) != 0 || st.st_uid != ::getuid())
        return false;
    const QString exe = QFileInfo(proc + QStringLiteral("/exe")).canonicalFilePath();
    if (exe.isEmpty())
        return false;
    for (const QString& own : ownPrograms) {
        const QString canonical = QFileInfo(own).canonicalFilePath();
        if (!canonical.isEmpty() && canonical == exe)
            return true;
    }
    return false;
}

std::chrono::milliseconds& backendWaitLimit()
{
    // Past the library's own wait for a port an earlier backend still holds.
    static std::chrono::milliseconds limit{6000};
    return limit;
}

namespace {

std::optional<Completion<bool>>& launchQuestion()
{
    static std::optional<Completion<bool>> question;
    return question;
}

void settleLaunch(bool listening)
{
    if (const std::optional<Completion<bool>>& q = launchQuestion())
        q->complete(listening);
}

// The library's word, from its server thread or from this one: handed to the UI thread.
void onServing(void*, int listening)
{
    if (!listening)
        qWarning() << "backend library could not listen; the sign-in check retries";
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [listening] { settleLaunch(listening != 0); }, Qt::QueuedConnection);
}

} // namespace

void expectBackendLaunch()
{
    if (!launchQuestion() || launchQuestion()->isDone())
        launchQuestion() = Completion<bool>();
}

QCoro::Task<> untilBackendListens()
{
    const std::optional<Completion<bool>> question = launchQuestion();
    if (!question || question->isDone())
        co_return;
    const Completion<bool> settled = *question;
    // Bounded: a backend that never says is then met by the sign-in check's retries.
    QTimer::singleShot(backendWaitLimit(), QCoreApplication::instance(), [settled] {
        if (!settled.isDone())
            qWarning() << "backend gave no word that it listens; the sign-in check goes on";
        settled.complete(false);
    });
    co_await settled;
}

namespace {

// True when the library was loaded and its "start" ran; otherwise reason may say why in words for the user.
bool startLibrary(const QString& path, QString& reason)
{
    const QFileInfo info(path);
    if (!info.isAbsolute() || !info.isFile())
        return false;
    auto* lib = new QLibrary(info.absoluteFilePath()); // stays loaded for the whole run
    lib->setLoadHints(QLibrary::PreventUnloadHint);
    if (!lib->load()) {
        qWarning().noquote() << "backend library not loaded:" << lib->errorString();
        delete lib;
        return false;
    }
    using StartFn = void (*)();
    auto start = reinterpret_cast<StartFn>(lib->resolve("start"));
    if (!start) {
        qWarning().noquote() << "backend library has no start";
        return false;
    }
    try {
        start();
    } catch (const std::exception& e) {
        reason = QString::fromUtf8(e.what());
        qWarning().noquote() << "backend start failed:" << reason;
        return false;
    } catch (...) {
        qWarning() << "backend start failed";
        return false;
    }
    using WhenServingFn = void (*)(void (*)(void*, int), void*);
    if (auto whenServing = reinterpret_cast<WhenServingFn>(lib->resolve("whenServing")))
        whenServing(onServing, nullptr);
    else
        settleLaunch(true); // no word to wait for: the first check may meet a closed port and retry
    return true;
}

void startProgram(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isAbsolute() || !info.isExecutable()) {
        qWarning().noquote() << "backend program missing:" << path;
        return;
    }
    if (!QProcess::startDetached(info.absoluteFilePath(), {}, info.absolutePath()))
        qWarning().noquote() << "backend program did not start:" << path;
}

} // namespace

QCoro::Task<> startBackend()
{
    return startBackend(backendFiles(QCoreApplication::applicationDirPath()));
}

void checkBackendPortOwner()
{
    const quint16 port = keyfiles::backendPort();
    const std::optional<uint> owner = portowner::lookup()(port);
    if (!owner || *owner == uint(::geteuid()))
        return;
    portowner::refused() = true;
    AppGlobals::startErrorText = QStringLiteral("启动异常：本机另一个用户的程序占用了端口 %1，后台无法启动。为免把登录信息交给它，"
                                                "本软件不会连接这个端口；请让它关闭，或重启电脑后再打开本软件。")
                                     .arg(port);
    qWarning() << "backend port" << port << "is held by the account" << *owner << "- nothing is sent to it";
}

QCoro::Task<> startBackend(BackendFiles files)
{
    if (portowner::refused()) {
        // Its port is taken: a backend started now could not listen, and the check after it shows why.
        settleLaunch(false);
        co_return;
    }
    const Json reply = co_await rpcApiPidGet();
    if (isOk(reply)) {
        const qint64 pid = intOf(reply, "pid");
        // Only an earlier run of this installation is asked to end; any other process is left alone.
        if (mayTerminate(pid, files.ownPrograms)) {
            ::kill(pid_t(pid), SIGTERM);
        } else {
            qWarning() << "backend reported process" << pid << "which is not ours; left running";
            settleLaunch(true); // it answers, and keeps answering the sign-in check
        }
    }
    QString reason;
    if (startLibrary(files.library, reason))
        co_return;
    startProgram(files.program);
    // What the library said goes under the usual text: a damaged data file is something the user can act on.
    AppGlobals::startErrorText = QStringLiteral("启动异常，请联系客服。");
    if (!reason.isEmpty())
        AppGlobals::startErrorText += u'\n' + reason;
    // The program says nothing when it listens: the sign-in check goes on, showing the text above while it fails.
    settleLaunch(false);
}

} // namespace startup
