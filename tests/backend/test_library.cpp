// The backend as a library: start() returns at once, serves from its own thread while this one runs its own
// event loop, and api.exit stops it.
#include "StandinClient.h"

#include "core/ProtectedField.h"
#include "core/SystemRpc.h"
#include "support/TestEnv.h"

#include <QElapsedTimer>
#include <QLibrary>
#include <QTcpServer>
#include <QtTest>
#include <unistd.h>
#include "support/TestMain.h"

using standintest::post;

class LibraryTest : public QObject {
    Q_OBJECT
private slots:
    void startServesOnItsOwnThread();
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

TV_TEST_GUILESS_MAIN(LibraryTest)
#include "test_library.moc"
