// The preferences store: kinds of values, secrets sealed at rest, atomic file, an unreadable store at start.
#include "core/KeyFiles.h"
#include "core/Preferences.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <latch>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include "support/TestMain.h"

// Exercises Preferences and the key files through real files on disk. A test writes through one
// object and then opens another on the same path, so a value has to pass through the file to be
// seen again. The stores live in temporary directories made by the tests, while the shared key has
// one path, given by keyfiles::sharedKeyPath(), which the key tests read and overwrite in turn.
// The environment is isolated in initTestCase(), before any test touches that path.
class PreferencesTest : public QObject {
    Q_OBJECT
    static QByteArray fileBytes(const QString& path)
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

private slots:
    void initTestCase() { testenv::isolate(); }
    void kindsRoundTrip();
    void secretsNeverInClear();
    void unreadableStoreMovedAside();
    void keyFilesAreUserOnly();
    void keyFileRaceAgreesOnOneKey_data();
    void keyFileRaceAgreesOnOneKey();
    void clearKeepsNothing();
};

void PreferencesTest::kindsRoundTrip()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("p.json");
    {
        Preferences p(path);
        // No file exists yet, and load() must count that as success; it returns false for a file
        // it cannot use, as unreadableStoreMovedAside() expects.
        QVERIFY(p.load());
        // An absent name gives an empty result rather than empty text, so it must be tested before
        // it is dereferenced.
        QVERIFY(!p.getText("agree"));
        QVERIFY(p.setText("agree", "26.06.03"));
        QVERIFY(p.setBool("toast_install_web_button", true));
        QVERIFY(p.setInt("web_install_ssl", -3));
        QVERIFY(p.setJson("text_select_gpt", Json{{"id", 0}, {"name", "请选择GPT模型"}}));
    }
    Preferences again(path);
    QVERIFY(again.load());
    QCOMPARE(*again.getText("agree"), QString("26.06.03"));
    QCOMPARE(*again.getBool("toast_install_web_button"), true);
    QCOMPARE(*again.getInt("web_install_ssl"), qint64(-3));
    QCOMPARE(textOf(again.getJson("text_select_gpt"), "name"), std::string("请选择GPT模型"));
    QVERIFY(again.remove("agree"));
    QVERIFY(!Preferences(path).getText("agree"));
    // The object that removed the entry is still alive here, so remove() cannot leave the writing
    // to its destructor.
    Preferences third(path);
    third.load();
    QVERIFY(!third.getText("agree"));
}

void PreferencesTest::secretsNeverInClear()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("p.json");
    Preferences p(path);
    p.load();
    // Nothing in these calls marks the values as secret: the store itself has to pick them out,
    // both for plain text and for whole JSON objects.
    p.setText("access_token", "TOKEN-abc123");
    p.setJson("bt_account", Json{{"username", "13800000000"}, {"password", "pw-secret-1"}, {"cache", true}});
    p.setJson("web_install_config", Json{{"a_user", "admin"}, {"a_pwd", "site-pw-2"}});
    const QByteArray bytes = fileBytes(path);
    QVERIFY(!bytes.contains("TOKEN-abc123"));
    QVERIFY(!bytes.contains("pw-secret-1"));
    QVERIFY(!bytes.contains("site-pw-2"));
    // Guards the three checks above, which an empty or missing file would pass as well. The name
    // of a sealed entry stays readable; its value does not.
    QVERIFY(bytes.contains("access_token"));

    Preferences back(path);
    QVERIFY(back.load());
    QCOMPARE(*back.getText("access_token"), QString("TOKEN-abc123"));
    QCOMPARE(textOf(back.getJson("bt_account"), "password"), std::string("pw-secret-1"));

    // Another user's key cannot open them: they are dropped, not handed out as garbage.
    Preferences stranger(path, QByteArray(32, 'k'));
    // A key that does not fit is no load error; it shows later as an absent value.
    QVERIFY(stranger.load());
    QVERIFY(!stranger.getText("access_token"));
}

void PreferencesTest::unreadableStoreMovedAside()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("p.json");
    // The last one is a well-formed store past the size bound: refused unread like the broken ones.
    const QByteArray oversized = "{\"values\": {\"agree\": \"" + QByteArray(Preferences::kMaxFileBytes, 'a') + "\"}}";
    for (QByteArray broken : {QByteArray("{\"values\": {\"agree\": "), QByteArray("[1,2]"), QByteArray("\xff\xfe"), oversized}) {
        // WriteOnly truncates, so the working store that the previous round left at this path is
        // replaced whole.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(broken);
        f.close();
        Preferences p(path);
        QVERIFY(!p.load());
        QVERIFY(!QFile::exists(path));
        // The refused file is kept byte for byte under another name, not deleted or rewritten.
        QCOMPARE(fileBytes(p.movedAsidePath()), broken);
        QVERIFY(!p.getText("agree"));
        // The store works again with defaults.
        QVERIFY(p.setText("agree", "x"));
        QVERIFY(Preferences(path).load());
        QFile::remove(p.movedAsidePath());
    }
}

void PreferencesTest::keyFilesAreUserOnly()
{
    const QString key = keyfiles::sharedKey();
    QCOMPARE(key.size(), 32);
    QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(key).hasMatch());
    QCOMPARE(keyfiles::sharedKey(), key); // stable across reads
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(keyfiles::sharedKeyPath()).constData(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for group and others.
    QCOMPARE(int(st.st_mode & 0777), 0600);

    // A malformed key file is replaced by a well-formed one.
    QFile f(keyfiles::sharedKeyPath());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("short");
    f.close();
    const QString fresh = keyfiles::sharedKey();
    QCOMPARE(fresh.size(), 32);
    // A new value shows that the file was read again; a key remembered from the first call would
    // be equal.
    QVERIFY(fresh != key);
    QCOMPARE(keyfiles::preferencesKey().size(), 32);
}

void PreferencesTest::keyFileRaceAgreesOnOneKey_data()
{
    QTest::addColumn<QByteArray>("before"); // the key file's content before the race; "-": no file
    // The marker is needed because an empty file is a case of its own, in the last row.
    QTest::newRow("no key file") << QByteArray("-");
    QTest::newRow("malformed key file") << QByteArray("not a key");
    QTest::newRow("empty key file") << QByteArray("");
}

void PreferencesTest::keyFileRaceAgreesOnOneKey()
{
    // The application and the in-process backend read the shared key at the same moment: both must end up
    // with the key that is on disk.
    QFETCH(QByteArray, before);
    const QString path = keyfiles::sharedKeyPath();
    for (int round = 0; round < 20; ++round) {
        // Without this the key agreed on in the previous round would still be there, and the
        // threads would read it without any race.
        QFile::remove(path);
        if (before != "-") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(before);
        }
        constexpr int kSides = 6;
        // Each thread counts down once and waits, so all six are let go together when the last one
        // arrives.
        std::latch start(kSides);
        // Sized before the threads start: each writes its own element, so no lock is needed, and
        // the elements are read after the joins.
        std::vector<QString> keys(kSides);
        std::vector<std::thread> sides;
        for (int i = 0; i < kSides; ++i)
            sides.emplace_back([&, i] {
                start.arrive_and_wait();
                keys[i] = keyfiles::sharedKey();
            });
        for (auto& t : sides)
            t.join();
        const QString onDisk = QString::fromUtf8(fileBytes(path)).trimmed();
        QCOMPARE(onDisk.size(), 32);
        for (const QString& k : keys)
            QCOMPARE(k, onDisk);
    }
}

void PreferencesTest::clearKeepsNothing()
{
    QTemporaryDir dir;
    Preferences p(dir.filePath("p.json"));
    p.load();
    p.setText("a", "1");
    p.setText("access_token", "t");
    QVERIFY(p.clear());
    Preferences back(dir.filePath("p.json"));
    // The load must succeed, or the two entries would be absent for the wrong reason.
    QVERIFY(back.load());
    QVERIFY(!back.contains("a") && !back.contains("access_token"));
}

TV_TEST_GUILESS_MAIN(PreferencesTest)
#include "test_preferences.moc"
