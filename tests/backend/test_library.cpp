// The backend as a library: start() returns at once, serves from its own thread while this one runs its own
// event loop, and api.exit stops it; a host that ends while it is still starting ends cleanly.
#include "StandinClient.h"

#include "core/ProtectedField.h"
#include "core/SystemRpc.h"
#include "support/TestEnv.h"

#include <QElapsedTimer>
#include <QLibrary>
#include <QProcess>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QtTest>
#include <unistd.h>
#include "support/TestMain.h"

using standintest::post;

class LibraryTest : public QObject {
    Q_OBJECT
private slots:
    void startServesOnItsOwnThread();
    void hostEndingDuringTheStartEndsCleanly_data();
    void hostEndingDuringTheStartEndsCleanly();
};

void LibraryTest::startServesOnItsOwnThread()
{
    standintest::privateHome();
    testenv::isolate();
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    QVERIFY(port != 16898);
    qputenv("TARNVOXEL_TEST_PORT", QByteArray::number(port));

    QLibrary lib(QStringLiteral(TV_CORVISK_PATH));
    QVERIFY2(lib.load(), qPrintable(lib.errorString()));
    auto start = reinterpret_cast<void (*)()>(lib.resolve("start"));
    QVERIFY(start);
    QElapsedTimer t;
    t.start();
    start();
    QVERIFY(t.elapsed() < 1000);
    QTRY_VERIFY_WITH_TIMEOUT(isOk(post(port, {{"method", "api.pid.get"}})), 5000);
    QCOMPARE(intOf(post(port, {{"method", "api.pid.get"}}), "pid"), qint64(::getpid()));
    start(); // a second call leaves the running backend alone
    QVERIFY(isOk(post(port, {{"method", "api.init"}, {"agent_id", 1000}})));

    // Sign-in data from the library reads with the application's key too.
    Json auth = unwrapSignInReply(post(port, {{"method", "admin.auth"}, {"version", "26.06.03"}}), -101, "x");
    QCOMPARE(intOf(auth, "code"), 0);
    QCOMPARE(intOf(auth, "status"), 1);
    Json exit = post(port, {{"method", "api.exit"}, {"access_token", textOf(auth, "access_token")}});
    QCOMPARE(intOf(exit, "code"), 0);
    QTRY_COMPARE_WITH_TIMEOUT(intOf(post(port, {{"method", "api.pid.get"}}), "code"), 101, 5000);
    // And it can be started again in the same process.
    start();
    QTRY_VERIFY_WITH_TIMEOUT(isOk(post(port, {{"method", "api.pid.get"}})), 5000);
    post(port, {{"method", "api.init"}});
    Json auth2 = unwrapSignInReply(post(port, {{"method", "admin.auth"}, {"access_token", textOf(auth, "access_token")}}), -101, "x");
    QCOMPARE(intOf(post(port, {{"method", "api.exit"}, {"access_token", textOf(auth2, "access_token")}}), "code"), 0);
    QTRY_COMPARE_WITH_TIMEOUT(intOf(post(port, {{"method", "api.pid.get"}}), "code"), 101, 5000);
}

void LibraryTest::hostEndingDuringTheStartEndsCleanly_data()
{
    // How long the host lives after start(): the backend's thread is then making its server, seeding the demo
    // world into a new store, or listening.
    QTest::addColumn<int>("lifeMs");
    for (int ms : {0, 5, 20, 50, 100, 200, 400})
        QTest::addRow("%d ms", ms) << ms;
}

void LibraryTest::hostEndingDuringTheStartEndsCleanly()
{
    QFETCH(int, lifeMs);
    // A few times each: what goes wrong depends on where the backend's thread is when the host ends.
    for (int round = 0; round < 3; ++round) {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_DATA_HOME", home.path() + "/share");
        env.insert("XDG_CONFIG_HOME", home.path() + "/config");
        env.insert("TARNVOXEL_TEST_PORT", QString::number(port));
        env.insert("TARNVOXEL_DEMO", "1");
        QProcess host;
        host.setProcessEnvironment(env);
        host.start(QStringLiteral(TV_EARLY_EXIT_PATH), {QStringLiteral(TV_CORVISK_PATH), QString::number(lifeMs)});
        QVERIFY2(host.waitForFinished(30000), "the host did not end");
        QVERIFY2(host.exitStatus() == QProcess::NormalExit && host.exitCode() == 0,
                 qPrintable(QStringLiteral("round %1: exit status %2, code %3: %4")
                                .arg(round)
                                .arg(int(host.exitStatus()))
                                .arg(host.exitCode())
                                .arg(QString::fromLocal8Bit(host.readAllStandardError().right(400)))));
    }
}

TV_TEST_GUILESS_MAIN(LibraryTest)
#include "test_library.moc"
