// Decoding forms back into request maps: the client's field encoding in reverse.
#include "FormDecode.h"
#include "core/Transport.h"

#include <QtTest>
#include "support/TestMain.h"

using standin::decodeForm;

namespace {

QList<FormPart> parts(const QList<std::pair<QByteArray, QByteArray>>& fields)
{
    QList<FormPart> out;
    for (const auto& [n, v] : fields) {
        FormPart p;
        p.name = n;
        p.value = v;
        out.append(p);
    }
    return out;
}

// The fields the application's own encoder makes for a map.
QList<FormPart> encoded(const Json& request)
{
    QList<FormPart> out;
    for (const auto& f : transport::encodeFields(request)) {
        FormPart p;
        p.name = f.name;
        p.value = f.value;
        out.append(p);
    }
    return out;
}

} // namespace

using Fields = QList<std::pair<QByteArray, QByteArray>>;
Q_DECLARE_METATYPE(Fields)

class FormDecodeTest : public QObject {
    Q_OBJECT
private slots:
    void decodes_data();
    void decodes();
    void malformed_data();
    void malformed();
    void roundTrip();
    void coercion();
    void jsonFields();
    void fileParts();
    void idsInRange_data();
    void idsInRange();
};

void FormDecodeTest::decodes_data()
{
    QTest::addColumn<Fields>("fields");
    QTest::addColumn<QString>("expected");
    QTest::newRow("scalars stay text") << Fields{{"method", "web.search"}, {"page", "2"}}
                                       << R"({"method":"web.search","page":"2"})";
    QTest::newRow("repeated name is a list") << Fields{{"ids", "3"}, {"ids", "5"}, {"ids", "7"}}
                                             << R"({"ids":["3","5","7"]})";
    QTest::newRow("empty text is kept") << Fields{{"gid", ""}} << R"({"gid":""})";
    QTest::newRow("bracketed map") << Fields{{"setup[a]", "1"}, {"setup[b]", "x"}} << R"({"setup":{"a":"1","b":"x"}})";
    QTest::newRow("list of maps") << Fields{{"rows[0][id]", "1"}, {"rows[0][n]", "a"}, {"rows[1][id]", "2"}}
                                  << R"({"rows":[{"id":"1","n":"a"},{"id":"2"}]})";
    QTest::newRow("map in a map") << Fields{{"outer[inner][key]", "v"}} << R"({"outer":{"inner":{"key":"v"}}})";
    QTest::newRow("list inside a map repeats") << Fields{{"a[tags]", "x"}, {"a[tags]", "y"}}
                                               << R"({"a":{"tags":["x","y"]}})";
    QTest::newRow("nested list of lists") << Fields{{"m[0][0]", "a"}, {"m[0][1]", "b"}} << R"({"m":[["a","b"]]})";
    QTest::newRow("name[] is a repeated name") << Fields{{"ids[]", "1"}, {"ids[]", "2"}} << R"({"ids":["1","2"]})";
    QTest::newRow("utf-8 text") << Fields{{"name", "服务器 一"}} << R"({"name":"服务器 一"})";
    QTest::newRow("a huge position appends") << Fields{{"rows[999999][id]", "1"}} << R"({"rows":[{"id":"1"}]})";
}

void FormDecodeTest::decodes()
{
    QFETCH(Fields, fields);
    QFETCH(QString, expected);
    auto r = decodeForm(parts(fields));
    QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
    QCOMPARE(QString::fromStdString(r.form.dump()), expected);
}

void FormDecodeTest::malformed_data()
{
    QTest::addColumn<Fields>("fields");
    QTest::newRow("unclosed bracket") << Fields{{"a[b", "1"}};
    QTest::newRow("stray close") << Fields{{"a]b", "1"}};
    QTest::newRow("no base name") << Fields{{"[a]", "1"}};
    QTest::newRow("empty inner segment") << Fields{{"a[][b]", "1"}};
    QTest::newRow("text then map") << Fields{{"a", "1"}, {"a[b]", "2"}};
    QTest::newRow("map then text") << Fields{{"a[b]", "1"}, {"a", "2"}};
    QTest::newRow("key inside a list") << Fields{{"a[0]", "1"}, {"a[x]", "2"}};
    QTest::newRow("too deep") << Fields{{"a[b][c][d][e][f][g][h][i][j][k][l][m][n][o][p][q][r]", "1"}};
}

void FormDecodeTest::malformed()
{
    QFETCH(Fields, fields);
    auto r = decodeForm(parts(fields));
    QVERIFY(!r.error.isEmpty());
}

void FormDecodeTest::roundTrip()
{
    // What the application encodes comes back as the same shape (scalars as text).
    const Json request = Json::parse(R"({"method":"x","ids":[3,5],"setup":{"a":1,"b":{"c":true}},
        "rows":[{"id":1,"n":"a"},{"id":2,"n":"b"}],"none":null,"empty":[],"flag":false})");
    auto r = decodeForm(encoded(request));
    QVERIFY(r.error.isEmpty());
    QCOMPARE(QString::fromStdString(r.form.dump()),
             QString(R"({"method":"x","ids":["3","5"],"setup":{"a":"1","b":{"c":"true"}},)"
                     R"("rows":[{"id":"1","n":"a"},{"id":"2","n":"b"}],"none":"","flag":"false"})"));
}

void FormDecodeTest::coercion()
{
    Json form = Json::parse(R"({"id":"7","host_id":"","check_all":"true","check_ids":["1","2"],"uncheck_ids":"3",
        "name":"123","password":"true","page":"x","del_db":"false","rows":[{"gid":"4"}]})");
    standin::coerceTypes(form);
    QCOMPARE(form["id"], Json(7));
    QCOMPARE(form["host_id"], Json("")); // no filter
    QCOMPARE(form["check_all"], Json(true));
    QCOMPARE(form["check_ids"], Json::parse("[1,2]"));
    QCOMPARE(form["uncheck_ids"], Json(3));
    QCOMPARE(form["name"], Json("123"));      // free text stays text
    QCOMPARE(form["password"], Json("true")); // so do secrets
    QCOMPARE(form["page"], Json("x"));
    QCOMPARE(form["del_db"], Json(false));
    QCOMPARE(form["rows"][0]["gid"], Json(4));
}

void FormDecodeTest::jsonFields()
{
    Json form = Json::parse(R"({"api":"{\"key\":\"k\"}","setup":"not json","publish":"{\"a\":1}"})");
    standin::decodeJsonFields(form, {"api", "setup"});
    QCOMPARE(form["api"], Json::parse(R"({"key":"k"})"));
    QCOMPARE(form["setup"], Json("not json"));
    QCOMPARE(form["publish"], Json(R"({"a":1})")); // not named: stays text
}

void FormDecodeTest::fileParts()
{
    QList<FormPart> ps = parts({{"album_id", "2"}});
    FormPart f;
    f.name = "file";
    f.filename = "a.png";
    f.value = "PNG";
    f.isFile = true;
    ps.append(f);
    QList<QByteArray> seen;
    auto r = decodeForm(ps, [&](const FormPart& p) -> std::optional<std::string> {
        seen << p.value;
        return std::string("/stored/a.png");
    });
    QCOMPARE(seen, QList<QByteArray>{"PNG"});
    QCOMPARE(r.form["file"], Json("/stored/a.png"));
    // A sink that cannot store fails the form instead of dropping the file silently.
    auto bad = decodeForm(ps, [](const FormPart&) { return std::optional<std::string>(); });
    QVERIFY(!bad.error.isEmpty());
}

void FormDecodeTest::idsInRange_data()
{
    QTest::addColumn<Fields>("fields");
    QTest::addColumn<QString>("refused"); // the field named by the refusal; empty: accepted
    QTest::newRow("group 2^63-1") << Fields{{"gid", "9223372036854775807"}} << "gid";
    QTest::newRow("id at the bound") << Fields{{"id", "9007199254740991"}} << "";
    QTest::newRow("id past the bound") << Fields{{"web_id", "9007199254740992"}} << "web_id";
    QTest::newRow("negative at the bound") << Fields{{"gid", "-9007199254740991"}} << "";
    QTest::newRow("-2^63") << Fields{{"gid", "-9223372036854775808"}} << "gid";
    QTest::newRow("in a list") << Fields{{"ids", "1"}, {"ids", "4611686018427387904"}} << "ids";
    QTest::newRow("in a bracketed record") << Fields{{"rows[0][id]", "1"}, {"rows[1][id]", "9223372036854775807"}} << "id";
    QTest::newRow("in a bracketed map") << Fields{{"setup[link_gid]", "9223372036854775807"}} << "link_gid";
    QTest::newRow("not an id") << Fields{{"sort", "9223372036854775807"}, {"name", "9223372036854775807"}} << "";
}

// Ids are refused past the bound wherever the form holds them; a number that names no id is not.
void FormDecodeTest::idsInRange()
{
    QFETCH(Fields, fields);
    QFETCH(QString, refused);
    auto r = decodeForm(parts(fields));
    QVERIFY(r.error.isEmpty());
    standin::coerceTypes(r.form);
    const QString bad = standin::checkNumbers(r.form);
    if (refused.isEmpty())
        QVERIFY2(bad.isEmpty(), qPrintable(bad));
    else
        QVERIFY2(bad.startsWith("参数" + refused + "无效"), qPrintable(bad));
}

TV_TEST_GUILESS_MAIN(FormDecodeTest)
#include "test_formdecode.moc"
