// Tolerant record accessors and the parameter notation engine.
#include "core/Json.h"
#include "core/Rpc.h"

#include <QtTest>
#include "support/TestMain.h"

// Feeds hand-written JSON to the tolerant accessors, the success test and the request builder, and
// compares what comes out. The accessors have to turn loosely typed fields into the wanted type or
// give a fallback, without failing. The request tests pass a caller's arguments and a list of
// parameter notations to rpc::buildRequest() and compare the dumped text, so the order of the
// fields counts as well as their values. Cases sit in the _data functions, and the function of the
// same name runs once for each row.
class RecordsTest : public QObject {
    Q_OBJECT
private slots:
    void accessorsTolerateLooseReplies();
    void successTest_data();
    void successTest();
    void notation_data();
    void notation();
    void keywordSplitting();
};

void RecordsTest::accessorsTolerateLooseReplies()
{
    Json rec = *json::parse(R"({"id":"7","n":7.9,"b":1,"s":"false","t":true,"l":{"x":1},"m":[1],"big":18446744073709551615,"neg":" -3 "})");
    QCOMPARE(intOf(rec, "id"), 7);
    // The fraction is cut off, not rounded: 7.9 gives 7.
    QCOMPARE(intOf(rec, "n"), 7);
    QCOMPARE(intOf(rec, "neg"), -3);
    // This is 2^64 - 1, too large for a signed 64-bit number; the fallback is expected, not a
    // wrapped -1.
    QCOMPARE(intOf(rec, "big", -9), -9);
    QCOMPARE(intOf(rec, "l", 4), 4);
    QCOMPARE(boolOf(rec, "b"), true);
    // The fallback is true on purpose, to show that the text "false" is really read and not just
    // replaced.
    QCOMPARE(boolOf(rec, "s", true), false);
    QCOMPARE(textOf(rec, "t"), std::string("true"));
    QCOMPARE(textOf(rec, "n"), std::string("7.9"));
    QCOMPARE(textOf(rec, "l", "d"), std::string("d"));
    // A value of the wrong kind gives an empty container of the kind asked for, so a caller can
    // loop over it without a check.
    QVERIFY(listOf(rec, "l").is_array() && listOf(rec, "l").empty());
    QVERIFY(mapOf(rec, "m").is_object() && mapOf(rec, "m").empty());
    QCOMPARE(listOf(rec, "m").size(), size_t(1));
    // Taking a list moves it out and leaves an empty list; anything else gives an empty list and changes nothing.
    QCOMPARE(json::takeList(rec, "m"), Json::array({1}));
    QCOMPARE(rec["m"], Json::array());
    QCOMPARE(json::takeList(rec, "l"), Json::array());
    QCOMPARE(rec["l"], Json({{"x", 1}}));
    // Not a map at all: every accessor gives its fallback.
    for (const Json& notMap : {Json(), Json(3), Json("x"), Json::array({1})}) {
        QCOMPARE(intOf(notMap, "id", 5), 5);
        QCOMPARE(textOf(notMap, "id"), std::string());
        QVERIFY(!json::has(notMap, "id"));
        // takeList() changes its argument, so the constant element is copied first.
        Json copy = notMap;
        QCOMPARE(json::takeList(copy, "id"), Json::array());
    }
    // Malformed text gives an empty result; the other tests dereference theirs because their input
    // is well formed.
    QVERIFY(!json::parse("{bad"));
    // A byte that is not valid UTF-8 is written as the replacement character U+FFFD, whose three
    // bytes are expected here.
    QCOMPARE(json::dump(Json("\xff")), std::string("\"\xef\xbf\xbd\""));
}

void RecordsTest::successTest_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("ok");
    QTest::newRow("0") << QByteArray(R"({"code":0})") << true;
    QTest::newRow("text 0") << QByteArray(R"({"code":"0"})") << true;
    QTest::newRow("text -1") << QByteArray(R"({"code":"-1","msg":"x"})") << false;
    QTest::newRow("101") << QByteArray(R"({"code":101})") << false;
    // A missing code must not pass as 0, which reading it with a fallback of 0 would do.
    QTest::newRow("missing") << QByteArray(R"({"msg":"x"})") << false;
    // False would also become 0 in a loose conversion, but it does not count as success.
    QTest::newRow("false") << QByteArray(R"({"code":false})") << false;
    QTest::newRow("null") << QByteArray(R"({"code":null})") << false;
    QTest::newRow("not a map") << QByteArray("[0]") << false;
}

void RecordsTest::successTest()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, ok);
    QCOMPARE(isOk(*json::parse(reply.toStdString())), ok);
}

void RecordsTest::notation_data()
{
    QTest::addColumn<QByteArray>("args");
    QTest::addColumn<QStringList>("notation");
    QTest::addColumn<QByteArray>("request");
    // The rows below show the forms at work. "page(1)" is a default that the caller may replace,
    // while "limit=100" is a constant: a caller's 5 is still sent as 100. "ids[]" makes a list,
    // "f{json}" sends the value as JSON text, "keywords~" splits at spaces, and a bare name passes
    // the value on.
    const QStringList all{"page(1)", "limit=100", "base=", "ids[]", "f{json}", "setup[key]", "keywords~", "id"};
    // A list and a search text left out send nothing; every other parameter goes, empty when left out.
    QTest::newRow("nothing given: defaults, constants and empty fields")
        << QByteArray("{}") << all
        << QByteArray(R"({"method":"m","page":1,"limit":100,"base":"","f":null,"setup":null,"id":null})");
    // The field junk is dropped because no notation names it, and an explicit null for id is sent
    // as null.
    QTest::newRow("caller values")
        << QByteArray(R"({"page":3,"limit":5,"ids":[1,2],"f":{"a":[1]},"setup":{"a":1},"keywords":"x y","id":null,"junk":1})")
        << all
        << QByteArray(R"({"method":"m","page":3,"limit":100,"base":"","ids":[1,2],"f":"{\"a\":[1]}","setup":{"a":1},"keywords":["x","y"],"id":null})");
    // Text is not encoded a second time, which would wrap it in another pair of quotes.
    QTest::newRow("json given as text goes as is")
        << QByteArray(R"({"f":"{\"k\": 1}"})") << QStringList{"f{json}"} << QByteArray(R"({"method":"m","f":"{\"k\": 1}"})");
    QTest::newRow("scalar for a list") << QByteArray(R"({"ids":4})") << QStringList{"ids[]"}
                                       << QByteArray(R"({"method":"m","ids":[4]})");
    // With the exclamation mark the field is sent even when empty, where "keywords~" alone would
    // leave it out.
    QTest::newRow("always split sends one empty field")
        << QByteArray("{}") << QStringList{"keywords~!"} << QByteArray(R"({"method":"m","keywords":""})");
    QTest::newRow("whole keyword") << QByteArray(R"({"keyword":"a b"})") << QStringList{"keyword"}
                                   << QByteArray(R"({"method":"m","keyword":"a b"})");
    // The value is read from text but sent as keywords; the two spaces leave an empty piece in the
    // middle.
    QTest::newRow("renamed source") << QByteArray(R"({"text":"a  b"})") << QStringList{"keywords~<-text"}
                                    << QByteArray(R"({"method":"m","keywords":["a","","b"]})");
    QTest::newRow("selection model") << QByteArray(R"({"check_ids":[3]})")
                                     << QStringList{"check_all(false)", "check_ids[]", "uncheck_ids[]"}
                                     << QByteArray(R"({"method":"m","check_all":false,"check_ids":[3]})");
    // Quotes keep a constant as text, while the unquoted 1000 is sent as a number.
    QTest::newRow("quoted constant") << QByteArray("{}") << QStringList{"version=\"26.06.03\"", "agent_id=1000"}
                                     << QByteArray(R"({"method":"m","version":"26.06.03","agent_id":1000})");
}

void RecordsTest::notation()
{
    QFETCH(QByteArray, args);
    QFETCH(QStringList, notation);
    QFETCH(QByteArray, request);
    std::vector<std::string> keep;
    for (const auto& n : notation)
        keep.push_back(n.toStdString());
    // The views point into the strings of keep, so they are made after the last push_back, which
    // could move the strings, and keep must outlive them.
    std::vector<std::string_view> views(keep.begin(), keep.end());
    // initializer_list cannot be built at run time; the engine reads the same views through one.
    Json built;
    switch (views.size()) {
    case 1: built = rpc::buildRequest("m", *json::parse(args.toStdString()), {views[0]}); break;
    case 2: built = rpc::buildRequest("m", *json::parse(args.toStdString()), {views[0], views[1]}); break;
    case 3: built = rpc::buildRequest("m", *json::parse(args.toStdString()), {views[0], views[1], views[2]}); break;
    default:
        // Stops a row of any other length before views[7] is read past the end; a row with four to
        // seven notations needs a case of its own.
        QCOMPARE(views.size(), size_t(8));
        built = rpc::buildRequest("m", *json::parse(args.toStdString()),
                                  {views[0], views[1], views[2], views[3], views[4], views[5], views[6], views[7]});
    }
    QCOMPARE(QByteArray::fromStdString(json::dump(built)), request);
}

void RecordsTest::keywordSplitting()
{
    QCOMPARE(rpc::splitKeywords("a  b"), Json::array({"a", "", "b"}));
    QCOMPARE(rpc::splitKeywords(" a "), Json::array({"", "a", ""}));
    QCOMPARE(rpc::splitKeywords("中文"), Json::array({"中文"}));
    // An empty search text is treated like one left out, not sent as a list with one empty word.
    Json none = rpc::buildRequest("m", Json{{"keywords", ""}}, {"keywords~"});
    QVERIFY(!none.contains("keywords"));
}

TV_TEST_GUILESS_MAIN(RecordsTest)
#include "test_records.moc"
