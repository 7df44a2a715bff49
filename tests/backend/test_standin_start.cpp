// Starting on damaged files: a damaged seal key or database stops the start with words for the user, never with
// a new key that would make every stored secret unreadable; and the window's start-up reports it.
#include "StandinClient.h"
#include "StandinServer.h"

#include "core/AppGlobals.h"
#include "core/KeyFiles.h"
#include "core/ProtectedField.h"
#include "core/Startup.h"
#include "core/SystemRpc.h"
#include "support/TestEnv.h"

#include <QLibrary>
#include <QTcpServer>
#include <QtTest>
#include "support/TestMain.h"

using standin::StandinServer;
using standintest::post;

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

QStringList damagedKeys(const QString& dir)
{
    return QDir(dir).entryList({"secrets.key.damaged-*"}, QDir::Files);
}

} // namespace

class StandinStartTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        standintest::privateHome();
        testenv::isolate();
    }
    void damagedSealKeyIsKeptAndRefused();
    void damagedDatabaseIsRefused_data();
    void damagedDatabaseIsRefused();
    void theWindowsStartUpSaysWhy();

private:
    // A backend on dir that has stored a server with its password; gives the password as read back.
    static QString storeSecret(const QString& dir);
    static QString readSecret(StandinServer& server);
};

QString StandinStartTest::storeSecret(const QString& dir)
{
    StandinServer server(dir);
    if (!server.start(0))
        return {};
    testenv::Session session(server.baseUrl());
    post(server.port(), {{"method", "api.init"}, {"agent_id", 1000}});
    post(server.port(), {{"method", "admin.add"}, {"username", "root"}, {"password", "pw1"}, {"email", ""}});
    const Json login = testenv::run(rpcAdminLogin({{"username", "root"}, {"password", "pw1"}}));
    if (!storeSessionKey(*json::find(login, "uni_key")))
        return {};
    AppGlobals::appPreferences->setText("access_token", qtextOf(login, "access_token"));
    post(server.port(), {{"method", "host.add"}, {"access_token", textOf(login, "access_token")}, {"name", "10.0.0.1"},
                         {"port", "22"}, {"user", "root"}, {"password", "s3cret"}});
    return readSecret(server);
}

QString StandinStartTest::readSecret(StandinServer& server)
{
    testenv::Session session(server.baseUrl());
    post(server.port(), {{"method", "api.init"}, {"agent_id", 1000}});
    const Json login = testenv::run(rpcAdminLogin({{"username", "root"}, {"password", "pw1"}}));
    if (!isOk(login) || !storeSessionKey(*json::find(login, "uni_key")))
        return {};
    AppGlobals::appPreferences->setText("access_token", qtextOf(login, "access_token"));
    const Json hosts = post(server.port(), {{"method", "host.search"}, {"access_token", textOf(login, "access_token")}});
    const Json list = listOf(hosts, "host_list");
    if (list.empty())
        return {};
    const Json host = post(server.port(), {{"method", "host.get"}, {"access_token", textOf(login, "access_token")},
                                           {"host_id", list[0]["id"]}});
    const Json pw = decryptProtectedField(mapOf(host, "host")["password"], true);
    return pw.is_string() ? QString::fromStdString(pw.get<std::string>()) : QString();
}

void StandinStartTest::damagedSealKeyIsKeptAndRefused()
{
    QTemporaryDir dir;
    QCOMPARE(storeSecret(dir.path()), QString("s3cret"));
    const QString keyPath = dir.filePath("secrets.key");
    const QByteArray key = readAll(keyPath).trimmed();
    QCOMPARE(key.size(), 64);

    // One stray character: the start stops, the damaged key is moved aside whole, no new key is made.
    write(keyPath, key + "x");
    {
        StandinServer server(dir.path());
        QVERIFY(!server.start(0));
        QVERIFY2(server.lastError().contains("secrets.key") && server.lastError().contains("README"), qPrintable(server.lastError()));
        QVERIFY(!server.isServing());
    }
    QVERIFY(!QFile::exists(keyPath));
    const QStringList aside = damagedKeys(dir.path());
    QCOMPARE(aside.size(), 1);
    QCOMPARE(readAll(dir.filePath(aside[0])), key + "x");
    // Started again, the key is missing while secrets are stored: still refused, still no new key.
    {
        StandinServer server(dir.path());
        QVERIFY(!server.start(0));
        QVERIFY2(server.lastError().contains("不见了"), qPrintable(server.lastError()));
        // ... and names the copy moved aside, where the key most likely is.
        QVERIFY2(server.lastError().contains(aside[0]), qPrintable(server.lastError()));
    }
    QVERIFY(!QFile::exists(keyPath));
    // A well-formed key of other data is refused too.
    write(keyPath, QByteArray(64, 'a'));
    {
        StandinServer server(dir.path());
        QVERIFY(!server.start(0));
        QVERIFY2(server.lastError().contains("不是这份数据的密钥"), qPrintable(server.lastError()));
    }
    QCOMPARE(readAll(keyPath), QByteArray(64, 'a'));

    // The key mended by hand, as the README says: every secret reads again.
    write(keyPath, key + "\n");
    {
        StandinServer server(dir.path());
        QVERIFY2(server.start(0), qPrintable(server.lastError()));
        QCOMPARE(readSecret(server), QString("s3cret"));
    }
    // Or, with no copy left, the user's word that the secrets may go: a new key, everything else kept.
    QFile::remove(keyPath);
    write(dir.filePath("secrets.key.reset"), {});
    {
        StandinServer server(dir.path());
        QVERIFY2(server.start(0), qPrintable(server.lastError()));
        QCOMPARE(readSecret(server), QString()); // the server is still listed, its password is gone
    }
    QVERIFY(!QFile::exists(dir.filePath("secrets.key.reset")));
    QVERIFY(readAll(keyPath).trimmed() != key);
    StandinServer again(dir.path());
    QVERIFY2(again.start(0), qPrintable(again.lastError()));
}

void StandinStartTest::damagedDatabaseIsRefused_data()
{
    QTest::addColumn<int>("keep"); // bytes of the real file kept; -1: garbage
    QTest::newRow("garbage") << -1;
    QTest::newRow("truncated to its header") << 100;
    QTest::newRow("truncated to a page") << 4096;
    // Opened as it is, an emptied file would be a new store offering the set-up to whoever comes first.
    QTest::newRow("emptied") << 0;
}

void StandinStartTest::damagedDatabaseIsRefused()
{
    QFETCH(int, keep);
    QTemporaryDir dir;
    QCOMPARE(storeSecret(dir.path()), QString("s3cret"));
    const QString db = dir.filePath("standin.sqlite");
    // Checkpointed by the clean stop: the file holds everything.
    QFile::remove(db + "-wal");
    QFile::remove(db + "-shm");
    const QByteArray whole = readAll(db);
    QVERIFY(whole.size() > 4096);
    const QByteArray damaged = keep < 0 ? QByteArray(20000, '\x5a') : whole.left(keep);
    write(db, damaged);
    StandinServer server(dir.path());
    QVERIFY(!server.start(0));
    QVERIFY2(server.lastError().contains("standin.sqlite") && server.lastError().contains("README")
                 && server.lastError().contains("恢复数据"),
             qPrintable(server.lastError()));
    // Left as it was, for repair; the key is untouched.
    QCOMPARE(readAll(db), damaged);
    QVERIFY(QFile::exists(dir.filePath("secrets.key")));
    QVERIFY(damagedKeys(dir.path()).isEmpty());
}

// The real library, started as the window starts it: its refusal becomes the start-up error text, which the
// sign-in check shows in place of "正在启动".
void StandinStartTest::theWindowsStartUpSaysWhy()
{
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    QVERIFY(port != 16898);
    qputenv("TARNVOXEL_TEST_PORT", QByteArray::number(port));
    testenv::Session s(QStringLiteral("http://127.0.0.1:%1").arg(port));
    startup::BackendFiles files;
    files.library = QStringLiteral(TV_CORVISK_PATH);
    files.program = QDir::temp().filePath("no-such-backend-program");

    const QString db = keyfiles::dataDir() + "/standin.sqlite";
    write(db, QByteArray(8192, '\x5a'));
    AppGlobals::startErrorText.clear();
    QCoro::waitFor(startup::startBackend(files));
    QVERIFY2(AppGlobals::startErrorText.startsWith(QStringLiteral("启动异常，请联系客服。\n")), qPrintable(AppGlobals::startErrorText));
    QVERIFY2(AppGlobals::startErrorText.contains(db), qPrintable(AppGlobals::startErrorText));
    QCOMPARE(intOf(post(port, {{"method", "api.pid.get"}}), "code"), 101);

    // Mended, the same library starts.
    QFile::remove(db);
    AppGlobals::startErrorText.clear();
    QCoro::waitFor(startup::startBackend(files));
    QCOMPARE(AppGlobals::startErrorText, QString());
    QTRY_VERIFY_WITH_TIMEOUT(isOk(post(port, {{"method", "api.pid.get"}})), 5000);
    post(port, {{"method", "api.init"}});
    Json auth = unwrapSignInReply(post(port, {{"method", "admin.auth"}, {"version", "26.06.03"}}), -101, "x");
    QCOMPARE(intOf(post(port, {{"method", "api.exit"}, {"access_token", textOf(auth, "access_token")}}), "code"), 0);
    QTRY_COMPARE_WITH_TIMEOUT(intOf(post(port, {{"method", "api.pid.get"}}), "code"), 101, 5000);
}

TV_TEST_GUILESS_MAIN(StandinStartTest)
#include "test_standin_start.moc"
