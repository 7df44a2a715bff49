// The network module (Qt Network, WebSockets, OpenSSL) is loaded at its first use, not at the start: a store
// holding sealed secrets loads, answers plain keys and saves without it; the first sealed read loads it.
#include "core/NetServices.h"
#include "core/Preferences.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include "support/TestMain.h"

namespace {

// "TOKEN-已封存" sealed under 32 × 'k' with a fixed nonce, made outside this program.
constexpr const char* kSealedToken = "AAECAwQFBgcICQoLPpK/a0r9Y8LxfuMLgWiQadbnwPrhP7VMXP2JFDgB1Q==";

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

} // namespace

class NetworkModuleTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { testenv::isolate(); }

    // First in this program: nothing may have loaded the module yet.
    void sealedSecretsWaitForTheirFirstRead()
    {
        QVERIFY(!netservices::isLoaded());
        QTemporaryDir dir;
        const QString path = dir.filePath("p.json");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            const Json doc = {{"format", 1},
                              {"values", {{"access_token", {{"sealed", kSealedToken}}}, {"agree", "26.06.03"}}}};
            f.write(QByteArray::fromStdString(doc.dump()));
        }
        const QByteArray key(32, 'k');
        Preferences p(path, key);
        QVERIFY(p.load());
        QCOMPARE(*p.getText("agree"), QString("26.06.03"));
        QVERIFY(p.setBool("toast_install_web_button", true)); // a save carries the sealed value as it came
        QVERIFY(!netservices::isLoaded());
        QVERIFY(fileBytes(path).contains(kSealedToken));

        Preferences again(path, key);
        QVERIFY(again.load());
        QVERIFY(again.contains("access_token"));
        QVERIFY(netservices::isLoaded());
        QCOMPARE(*again.getText("access_token"), QString("TOKEN-已封存"));
        QCOMPARE(*again.getBool("toast_install_web_button"), true);
    }

    // Opened values are sealed afresh on the next save; unopened ones under a key that no longer fits are dropped
    // at their first read, not handed out.
    void openedAndUnopenedSurviveSaves()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("p.json");
        {
            Preferences p(path);
            QVERIFY(p.load());
            QVERIFY(p.setText("access_token", "T-1"));
            QVERIFY(p.setText("bt_account", R"({"password":"pw-2"})"));
        }
        {
            Preferences p(path);
            QVERIFY(p.load());
            QCOMPARE(*p.getText("access_token"), QString("T-1")); // opened; bt_account stays sealed
            QVERIFY(p.setText("agree", "x"));
            QVERIFY(!fileBytes(path).contains("T-1"));
            QVERIFY(!fileBytes(path).contains("pw-2"));
        }
        Preferences back(path);
        QVERIFY(back.load());
        QCOMPARE(*back.getText("access_token"), QString("T-1"));
        QCOMPARE(*back.getText("bt_account"), QString(R"({"password":"pw-2"})"));
        QVERIFY(back.remove("bt_account"));
        Preferences stranger(path, QByteArray(32, 's'));
        QVERIFY(stranger.load());
        QVERIFY(!stranger.contains("access_token"));
        QVERIFY(!stranger.getText("bt_account"));
        QCOMPARE(*stranger.getText("agree"), QString("x"));
    }
};

TV_TEST_GUILESS_MAIN(NetworkModuleTest)
#include "test_network_module.moc"
