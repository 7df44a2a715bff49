// Hostile values in the fields every method reads: the stand-in answers each with a JSON reply and stays up.
// It runs in the application's process, so a crash here would end the window.
#include "SignedInBackend.h"

#include "FormDecode.h"
#include "methods/Call.h"

#include <QSet>
#include "support/TestMain.h"

using standintest::SignedInStandin;

namespace {

// The field names a row's options name, besides the ones every list and selection reads.
QStringList rowFields(const standin::MethodRow& row)
{
    QStringList out{"page", "limit", "page_size", "id", "gid", "ids", "check_ids", "uncheck_ids", "check_all",
                    "host_id", "web_id", "keyword", "keywords", "status", "cate_id", "every", "max"};
    auto add = [&](std::string_view text) {
        const QString t = standin::qs(text);
        for (QString tok : t.split(QRegularExpression(QStringLiteral("[ |:]")), Qt::SkipEmptyParts)) {
            tok.remove(u'~').remove(u'!').remove(QStringLiteral("[]"));
            if (!tok.isEmpty() && tok != "tap" && !out.contains(tok))
                out << tok;
        }
    };
    add(row.id);
    add(row.filter);
    add(row.json);
    add(row.lists);
    add(row.only);
    return out;
}

struct Hostile {
    const char* name;
    QByteArray value;
};

const QList<Hostile>& standinFuzzHostileValues()
{
    static const QList<Hostile> v{
        {"2^63-1", "9223372036854775807"},
        {"2^63", "9223372036854775808"},
        {"-2^63", "-9223372036854775808"},
        {"far past 64 bits", "99999999999999999999999999"},
        {"page times size overflows", "461168601842738791"},
        {"negative", "-7"},
        {"zero", "0"},
        {"fraction", "1.5"},
        {"1.5e308", "1.5e308"},
        {"nested JSON", R"({"a":[[[{"b":[1,{"c":null}]}]]],"page":9223372036854775807})"},
        {"NUL", QByteArray("1\0" "2", 3)},
        {"empty", ""},
        {"1 MB", QByteArray(1 << 20, '9')},
    };
    return v;
}

} // namespace

class StandinFuzzTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        standintest::privateHome();
        testenv::isolate();
    }
    void everyMethodAnswersJson();
    void pagingNumbersRefused_data();
    void pagingNumbersRefused();
    void linkGroupNumbersStayInRange();
};

// Every method of the tables, every hostile value in every field it reads: a JSON reply with a code, never an
// internal error, and the sign-in still serves afterwards.
void StandinFuzzTest::everyMethodAnswersJson()
{
    SignedInStandin b;
    QVERIFY2(b.start(), qPrintable(b.error));
    b.server().setJobMs(10);
    const QSet<QString> skipped{"api.exit"}; // ends serving; its own tests cover it
    int sent = 0;
    for (const standin::MethodRow& row : standin::methodTable()) {
        const QString method = standin::qs(row.name);
        if (skipped.contains(method))
            continue;
        const QStringList fields = rowFields(row);
        for (const Hostile& h : standinFuzzHostileValues()) {
            Json request = {{"method", method.toStdString()}};
            // A large value goes in a few fields only: all of them would only meet the text bound.
            const QStringList used = h.value.size() > 4096 ? QStringList{"page", standin::qs(row.id), "keyword"} : fields;
            for (const QString& f : used)
                request[f.toStdString()] = h.value.toStdString();
            const Json reply = b.call(request);
            ++sent;
            const QString what = method + " / " + h.name + ": " + QString::fromStdString(json::dump(reply)).left(300);
            QVERIFY2(reply.is_object() && reply["code"].is_number_integer(), qPrintable(what));
            QVERIFY2(intOf(reply, "code") != 101 && intOf(reply, "code") != 102, qPrintable(what));
            QVERIFY2(textOf(reply, "msg").find("内部错误") == std::string::npos, qPrintable(what));
        }
        QVERIFY(b.server().isServing());
    }
    QVERIFY(sent > 1500);
    QVERIFY(isOk(b.call({{"method", "host.search"}})));
}

void StandinFuzzTest::pagingNumbersRefused_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("accepted");
    for (const char* m : {"web.search", "app.agent.search", "host.web.search", "seo.log.search", "product.search",
                          "code.link.relation"}) {
        QTest::addRow("%s page 2^63-1", m) << m << "page" << QByteArray("9223372036854775807") << false;
        QTest::addRow("%s page 0", m) << m << "page" << QByteArray("0") << false;
        QTest::addRow("%s page 1.5", m) << m << "page" << QByteArray("1.5") << false;
        QTest::addRow("%s page far", m) << m << "page" << QByteArray("1000000000") << true;
        QTest::addRow("%s page empty", m) << m << "page" << QByteArray() << true;
    }
    QTest::newRow("limit over the bound") << "web.search" << "limit" << QByteArray("1001") << false;
    QTest::newRow("limit negative") << "article.search" << "limit" << QByteArray("-5") << false;
    QTest::newRow("limit at the bound") << "article.search" << "limit" << QByteArray("1000") << true;
    QTest::newRow("page size text") << "app.agent.search" << "page_size" << QByteArray("x") << false;
    QTest::newRow("id past 64 bits") << "host.get" << "host_id" << QByteArray("9223372036854775808") << false;
    QTest::newRow("ids fraction") << "web.delete" << "check_ids" << QByteArray("2.5") << false;
    // Ids stay far from the ends of 64 bits, so that no step on one can overflow.
    QTest::newRow("id 2^63-1") << "host.get" << "host_id" << QByteArray("9223372036854775807") << false;
    QTest::newRow("id past the bound") << "host.get" << "host_id" << QByteArray("9007199254740992") << false;
    QTest::newRow("id at the bound") << "host.get" << "host_id" << QByteArray("9007199254740991") << true;
    QTest::newRow("id negative at the bound") << "host.get" << "host_id" << QByteArray("-9007199254740991") << true;
    QTest::newRow("id -2^63") << "host.get" << "host_id" << QByteArray("-9223372036854775808") << false;
    QTest::newRow("group 2^63-1") << "code.link.save" << "gid" << QByteArray("9223372036854775807") << false;
    QTest::newRow("listed id 2^62") << "web.delete" << "check_ids" << QByteArray("4611686018427387904") << false;
}

// A number out of its range is refused by name; the edges of the range are served.
void StandinFuzzTest::pagingNumbersRefused()
{
    QFETCH(QString, method);
    QFETCH(QString, field);
    QFETCH(QByteArray, value);
    QFETCH(bool, accepted);
    SignedInStandin b;
    QVERIFY2(b.start(), qPrintable(b.error));
    const qint64 hostId = intOf(mapOf(b.call({{"method", "host.add"}, {"name", "10.0.0.1"}}), "host"), "id");
    Json request = {{"method", method.toStdString()}, {"host_id", hostId}, {"seo_id", 1}};
    request[field.toStdString()] = value.toStdString();
    const Json reply = b.call(request);
    const std::string msg = textOf(reply, "msg");
    if (accepted) {
        QVERIFY2(msg.find("无效") == std::string::npos, json::dump(reply).c_str());
        if (field == "page" && isOk(reply))
            QVERIFY2(json::find(reply, "total"), json::dump(reply).c_str());
    } else {
        QCOMPARE(intOf(reply, "code"), 1);
        QVERIFY2(msg.find(field.toStdString()) != std::string::npos && msg.find("无效") != std::string::npos,
                 json::dump(reply).c_str());
    }
    QVERIFY(isOk(b.call({{"method", "host.search"}})));
}

// A group number given by the client is the highest there is: the next new group gets no number past the bound
// (it would have been the most negative one).
void StandinFuzzTest::linkGroupNumbersStayInRange()
{
    SignedInStandin b;
    QVERIFY2(b.start(), qPrintable(b.error));
    auto save = [&](const std::string& gid) {
        return b.call({{"method", "code.link.save"}, {"gid", gid}, {"txt", "a"}, {"href", "https://a.example"}});
    };
    QCOMPARE(intOf(save("9223372036854775807"), "code"), 1);
    QVERIFY(isOk(save("9007199254740991")));
    const Json next = save("0");
    QCOMPARE(intOf(next, "code"), 1);
    QCOMPARE(qtextOf(next, "msg"), QString("分组编号已用完"));
    for (const Json& l : listOf(b.call({{"method", "code.link.search"}}), "link_list"))
        QVERIFY2(intOf(l, "gid") > 0, json::dump(l).c_str());
}

TV_TEST_MAIN(StandinFuzzTest)
#include "test_standin_fuzz.moc"
