// Backend launch: which earlier process may be ended, the library-then-program fallback, and the home page's
// first sign-in check waiting for the backend it launches.
#include "core/AppGlobals.h"
#include "core/Startup.h"
#include "account/SessionCheck.h"
#include "ui/Overlay.h"
#include "support/PageFixture.h"
#include "support/TestBackend.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QLibrary>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool alive(qint64 pid)
{
    int status = 0;
    if (::waitpid(pid_t(pid), &status, WNOHANG) == pid_t(pid))
        return false; // it ended and is reaped now
    return ::kill(pid_t(pid), 0) == 0;
}

using namespace std::chrono_literals;

// The address of a loopback port nobody listens on: the backend's before its server is up.
QString closedUrl()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return QStringLiteral("http://127.0.0.1:%1").arg(s.serverPort()); // closed again when s goes
}

template <typename T> T finish(QCoro::Task<T>& task, int ms = 10000)
{
    if (!QTest::qWaitFor([&] { return task.isReady(); }, ms))
        qFatal("task did not finish");
    return QCoro::waitFor(std::move(task));
}

// A child running a copy of a harmless program under the given name.
qint64 spawn(QProcess& p, const QString& program)
{
    p.start(program, {"30"});
    return p.waitForStarted() ? p.processId() : 0;
}

} // namespace

class StartupTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestBackend> backend;
    QTemporaryDir top;
    QString rootPath; // a fresh program folder per test: a loaded library stays loaded under its path
    QString assets;
    int round = 0;

    startup::BackendFiles files()
    {
        return startup::backendFiles(rootPath);
    }
    void install(const QString& from, const QString& name)
    {
        QFile::remove(QDir(assets).filePath(name));
        QVERIFY(QFile::copy(from, QDir(assets).filePath(name)));
        QFile(QDir(assets).filePath(name)).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void writeProgram(const QString& mark)
    {
        const QString path = QDir(assets).filePath("tarnvoxel");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QString("#!/bin/sh\necho program > '%1'\n").arg(mark).toUtf8());
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString mark() const { return QDir(top.path()).filePath("mark"); }
    // What the installed library says about its server, from a thread of its own as the real one does.
    void serve(int listening)
    {
        QLibrary lib(QDir(assets).filePath("libcorvisk.so"));
        auto fakeServe = reinterpret_cast<void (*)(int)>(lib.resolve("fakeServe"));
        QVERIFY(fakeServe);
        fakeServe(listening);
    }
    // The home page's check as a start runs it: the launch announced first, the check started before the launch.
    std::shared_ptr<SessionCheckState> startCheck(signin::Window& window, std::optional<QCoro::Task<bool>>& task)
    {
        auto st = std::make_shared<SessionCheckState>();
        st->page = new QWidget(window.root.get());
        startup::expectBackendLaunch();
        task.emplace(startSessionCheck(st));
        return st;
    }
    // The mark's text; the shell creates the file before it writes into it.
    QString markText() const
    {
        QFile f(mark());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
    }
    void clean()
    {
        rootPath = QDir(top.path()).filePath(QString("program%1").arg(++round));
        assets = QDir(rootPath).filePath("data/assets");
        QDir().mkpath(assets);
        QFile::remove(mark());
    }

private slots:
    void initTestCase()
    {
        testenv::isolate();
        backend = std::make_unique<TestBackend>();
        qputenv("TV_FAKE_BACKEND_MARK", mark().toUtf8());
    }
    void init()
    {
        clean();
        backend->resetScript();
        backend->requests.clear();
        sessionRetryDelay() = 300ms;
        startup::backendWaitLimit() = 60s; // longer than any test: only the library's word ends the wait
    }

    void pathsStayInsideTheProgramFolder()
    {
        const startup::BackendFiles f = startup::backendFiles(rootPath);
        QCOMPARE(f.library, QDir(rootPath).filePath("data/assets/libcorvisk.so"));
        QCOMPARE(f.program, QDir(rootPath).filePath("data/assets/tarnvoxel"));
        QVERIFY(QFileInfo(f.library).isAbsolute());
    }

    void killRule()
    {
        const QStringList own{QDir(assets).filePath("tarnvoxel")};
        QVERIFY(!startup::mayTerminate(0, own));
        QVERIFY(!startup::mayTerminate(1, own));
        QVERIFY(!startup::mayTerminate(-5, own));
        QVERIFY(!startup::mayTerminate(::getpid(), QStringList{QCoreApplication::applicationFilePath()}));
        QVERIFY(!startup::mayTerminate(99999999, own));
        QProcess foreign;
        const qint64 fpid = spawn(foreign, "/bin/sleep");
        QVERIFY(fpid > 0);
        QVERIFY(!startup::mayTerminate(fpid, own));
        install("/bin/sleep", "tarnvoxel");
        QProcess ours;
        const qint64 opid = spawn(ours, QDir(assets).filePath("tarnvoxel"));
        QVERIFY(opid > 0);
        QVERIFY(startup::mayTerminate(opid, own));
        foreign.kill();
        ours.kill();
        foreign.waitForFinished();
        ours.waitForFinished();
    }

    // A second start: the earlier backend program is ended, a foreign pid is left running.
    void endsOnlyOurEarlierBackend()
    {
        testenv::Session s(backend->baseUrl());
        install("/bin/sleep", "tarnvoxel");
        QProcess ours, foreign;
        const qint64 opid = spawn(ours, QDir(assets).filePath("tarnvoxel"));
        const qint64 fpid = spawn(foreign, "/bin/sleep");
        backend->script("api.pid.get", Json::parse(QString(R"({"code":0,"msg":"","pid":%1})").arg(fpid).toStdString()));
        QCoro::waitFor(startup::startBackend(files()));
        QTest::qWait(200);
        QVERIFY(alive(fpid));
        backend->resetScript();
        backend->script("api.pid.get", Json::parse(QString(R"({"code":0,"msg":"","pid":%1})").arg(opid).toStdString()));
        // The fallback then starts the copy without arguments, which ends at once.
        QCoro::waitFor(startup::startBackend(files()));
        QVERIFY(ours.waitForFinished(10000));
        QCOMPARE(ours.exitStatus(), QProcess::CrashExit); // ended by the signal
        foreign.kill();
        foreign.waitForFinished();
    }

    void libraryThenProgram_data()
    {
        QTest::addColumn<QString>("library"); // "" none, else the fake library file
        QTest::addColumn<bool>("program");
        QTest::addColumn<QString>("ran");     // what left the mark
        QTest::addColumn<bool>("errorText");
        QTest::newRow("library works") << QString(TV_FAKE_CORVISK) << true << "library" << false;
        QTest::newRow("library missing") << QString() << true << "program" << true;
        QTest::newRow("library lacks start") << QString(TV_FAKE_NOSTART) << true << "program" << true;
        QTest::newRow("library not loadable") << QString("/etc/hostname") << true << "program" << true;
        QTest::newRow("both missing") << QString() << false << "" << true;
    }
    void libraryThenProgram()
    {
        QFETCH(QString, library);
        QFETCH(bool, program);
        QFETCH(QString, ran);
        QFETCH(bool, errorText);
        testenv::Session s(backend->baseUrl());
        if (!library.isEmpty())
            install(library, "libcorvisk.so");
        if (program)
            writeProgram(mark());
        backend->script("api.pid.get", Json::parse(R"({"code":101,"msg":"网络连接失败01:"})"));
        QCoro::waitFor(startup::startBackend(files()));
        QCOMPARE(AppGlobals::startErrorText, errorText ? QString("启动异常，请联系客服。") : QString());
        if (ran.isEmpty()) {
            QTest::qWait(200);
            QVERIFY(!QFile::exists(mark()));
        } else {
            QTRY_VERIFY(QFile::exists(mark()));
            QTRY_COMPARE(markText(), ran);
            QFile f(mark());
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(QString::fromUtf8(f.readAll()).trimmed(), ran);
        }
    }

    void noBackendAnswering()
    {
        testenv::Session s("http://127.0.0.1:1"); // nothing listens there
        writeProgram(mark());
        QCoro::waitFor(startup::startBackend(files()));
        QCOMPARE(AppGlobals::startErrorText, QString("启动异常，请联系客服。"));
        QTRY_VERIFY(QFile::exists(mark()));
    }

    // One "admin.auth" signs in once the launched backend listens: no try on its closed port, no retry delay.
    void firstSignInCheckWaitsUntilTheBackendListens()
    {
        testenv::Session s(closedUrl());
        install(TV_FAKE_SERVING, "libcorvisk.so");
        const QString key = crypto::randomHex(32);
        backend->script("admin.auth", signin::authReply(1, signin::admin(1), key));
        signin::Window window;
        std::optional<QCoro::Task<bool>> check;
        auto st = startCheck(window, check);
        QCOMPARE(OverlayLayer::currentText(), QString("准备启动"));
        QCoro::waitFor(startup::startBackend(files()));
        QTRY_COMPARE(markText(), QString("library"));
        // The server listens now, and its library says so.
        AppGlobals::backendBaseUrl = backend->baseUrl();
        serve(1);
        QVERIFY(finish(*check));
        QCOMPARE(backend->count("admin.auth"), 1);
        QCOMPARE(st->retryCount, 0);
        QCOMPARE(AppGlobals::sessionKey, key);
        QCOMPARE(AppGlobals::startErrorText, QString());
        QTRY_VERIFY(!isOverlayShowing());
    }

    void aBackendThatDoesNotListenGetsTheRetries_data()
    {
        QTest::addColumn<int>("says");    // what the library says: 0 could not listen, -1 nothing at all
        QTest::addColumn<int>("limitMs"); // how long the check waits for a word
        QTest::newRow("could not listen") << 0 << 60000;
        QTest::newRow("says nothing") << -1 << 300;
    }
    void aBackendThatDoesNotListenGetsTheRetries()
    {
        QFETCH(int, says);
        QFETCH(int, limitMs);
        startup::backendWaitLimit() = std::chrono::milliseconds(limitMs);
        testenv::Session s(closedUrl());
        install(TV_FAKE_SERVING, "libcorvisk.so");
        signin::Window window;
        std::optional<QCoro::Task<bool>> check;
        auto st = startCheck(window, check);
        QCoro::waitFor(startup::startBackend(files()));
        if (says >= 0)
            serve(says);
        QTRY_VERIFY_WITH_TIMEOUT(st->retryCount >= 2, 10000);
        QCOMPARE(OverlayLayer::currentText(), QString("正在启动"));
        // It comes up after all.
        const QString key = crypto::randomHex(32);
        backend->script("admin.auth", signin::authReply(1, signin::admin(1), key));
        AppGlobals::backendBaseUrl = backend->baseUrl();
        QVERIFY(finish(*check));
        QCOMPARE(AppGlobals::sessionKey, key);
    }

    // The library refuses to start (damaged storage): the fallback is tried, and the check, which does not wait
    // for a word that will not come, shows the start-up error with the library's reason while it retries.
    void aBackendThatFailsToStartShowsItsError()
    {
        testenv::Session s(closedUrl());
        install(TV_FAKE_SERVING, "libcorvisk.so");
        qputenv("TV_FAKE_START_REFUSES", "数据库文件已损坏");
        signin::Window window;
        std::optional<QCoro::Task<bool>> check;
        auto st = startCheck(window, check);
        QCoro::waitFor(startup::startBackend(files()));
        qunsetenv("TV_FAKE_START_REFUSES");
        const QString error = QStringLiteral("启动异常，请联系客服。\n数据库文件已损坏");
        QCOMPARE(AppGlobals::startErrorText, error);
        QTRY_COMPARE(OverlayLayer::currentText(), error);
        QTRY_VERIFY_WITH_TIMEOUT(st->retryCount >= 2, 10000);
        QCOMPARE(OverlayLayer::currentText(), error);
        delete st->page.data();
        QVERIFY(!finish(*check));
    }

    // A backend this program did not start already answers (its process is not ours and keeps running): the
    // check asks it at once, whatever the library would say.
    void aBackendNotOursIsAskedAtOnce()
    {
        testenv::Session s(backend->baseUrl());
        install(TV_FAKE_SERVING, "libcorvisk.so");
        QProcess foreign;
        const qint64 fpid = spawn(foreign, "/bin/sleep");
        QVERIFY(fpid > 0);
        backend->script("api.pid.get", Json::parse(QString(R"({"code":0,"msg":"","pid":%1})").arg(fpid).toStdString()));
        backend->script("admin.auth", signin::authReply(1, signin::admin(1), crypto::randomHex(32)));
        signin::Window window;
        std::optional<QCoro::Task<bool>> check;
        auto st = startCheck(window, check);
        QCoro::waitFor(startup::startBackend(files()));
        QVERIFY(finish(*check)); // well inside the 60-second wait
        QCOMPARE(backend->count("admin.auth"), 1);
        QCOMPARE(st->retryCount, 0);
        foreign.kill();
        foreign.waitForFinished();
    }
};

QTEST_MAIN(StartupTest)
#include "test_startup.moc"
