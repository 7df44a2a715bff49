// The store answers searches from records it keeps in memory: they must stay what the file holds (another
// connection's change, a rolled-back request), and the keyword match on them must agree with a case-blind
// QString search whatever the text.
#include "Store.h"
#include "methods/Generic.h"

#include "support/TestEnv.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>
#include "support/TestMain.h"

class StoreRowsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { testenv::isolate(); }

    void keywordMatchAgreesWithCaseBlindSearch_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("text");
        QTest::newRow("ascii, other case") << "SITE12" << "site12.example.com\n";
        QTest::newRow("ascii, absent") << "site13" << "site12.example.com\n";
        QTest::newRow("kelvin sign folds to k") << QString::fromUtf8("\u212A") << "kiosk.cn\n";
        QTest::newRow("k in a text with the kelvin sign") << "k" << QString::fromUtf8("\u212Aelvin\n");
        QTest::newRow("long s folds to s") << QString::fromUtf8("\u017F") << "shop\n";
        QTest::newRow("chinese with digits") << QString::fromUtf8("标题 1") << QString::fromUtf8("文章标题 12\n");
        QTest::newRow("chinese, absent") << QString::fromUtf8("标题 3") << QString::fromUtf8("文章标题 12\n");
        QTest::newRow("fullwidth letters fold") << QString::fromUtf8("ＡＢ") << QString::fromUtf8("ａｂ商城\n");
        QTest::newRow("ascii word in chinese text") << "Blog" << QString::fromUtf8("我的blog站\n");
        QTest::newRow("greek sigma forms") << QString::fromUtf8("Σ") << QString::fromUtf8("ς.gr\n");
        QTest::newRow("word spans two items") << "a.com b" << "a.com b.com \n";
        QTest::newRow("punctuation only") << "-_" << "my-_site\n";
    }
    void keywordMatchAgreesWithCaseBlindSearch()
    {
        QFETCH(QString, word);
        QFETCH(QString, text);
        const std::string utf8 = text.toStdString();
        QCOMPARE(standin::SearchWord(word).in(utf8), text.contains(word, Qt::CaseInsensitive));
    }

    // Kept records follow what the file holds: a write by another connection is seen at the next transaction,
    // and what a rolled-back transaction wrote is gone from them too.
    void keptRecordsFollowTheFile()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("standin.sqlite");
        standin::Store store;
        QVERIFY(store.open(file, "rows-" + QUuid::createUuid().toString()));
        Json rec = {{"title", "a"}};
        const qint64 id = store.insert("web", rec);
        QVERIFY(id > 0);
        QCOMPARE(textOf(store.rows("web").at(id), "title"), std::string("a"));
        const std::uint64_t before = store.revision("web");

        const QString other = "other-" + QUuid::createUuid().toString();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", other);
            db.setDatabaseName(file);
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec("UPDATE records SET data = json_set(data, '$.title', 'b') WHERE coll = 'web'"));
        }
        QSqlDatabase::removeDatabase(other);
        QVERIFY(store.begin());
        QCOMPARE(textOf(*store.get("web", id), "title"), std::string("b"));
        QVERIFY(store.revision("web") != before);

        Json changed = *store.get("web", id);
        changed["title"] = "c";
        QVERIFY(store.put("web", changed));
        Json added = {{"title", "d"}};
        const qint64 second = store.insert("web", added);
        QCOMPARE(store.count("web"), 2);
        store.rollback();
        QCOMPARE(textOf(*store.get("web", id), "title"), std::string("b"));
        QVERIFY(!store.get("web", second));
        QCOMPARE(store.count("web"), 1);
    }
};

TV_TEST_MAIN(StoreRowsTest)
#include "test_store_rows.moc"
