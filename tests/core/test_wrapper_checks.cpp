// The wrappers that do more than fill in their row: local checks that answer without a request, the maps sent
// whole (in place or as a copy), the file parts, the export type allow-list and the translation short cut.
#include "core/AiFileRpc.h"
#include "core/AppGlobals.h"
#include "core/ArticleRpc.h"
#include "core/LibraryRpc.h"
#include "core/ProductRpc.h"
#include "core/ServerRpc.h"
#include "core/SiteRpc.h"
#include "core/Transport.h"
#include "support/TestBackend.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include "support/TestMain.h"

namespace {

// Puts a received request on one line, in arrival order, so that a single comparison covers names,
// values and order. A file part shows only its upload name; its content has to be compared
// separately. Nothing is escaped, so a value containing "&" would be ambiguous.
QByteArray wire(const TestBackend::Request& r)
{
    QByteArrayList pairs;
    for (const auto& p : r.parts)
        pairs << p.name + "=" + (p.isFile ? "<file:" + p.filename + ">" : p.value);
    return pairs.join('&');
}

// Meant for the test's own literals: bad JSON there aborts the whole run through qFatal instead of
// counting as one failed row.
Json parse(const QByteArray& text)
{
    auto v = json::parse(text.toStdString());
    if (!v)
        qFatal("not JSON: %s", text.constData());
    return *v;
}

// A local failure: code is the TEXT "-1".
bool isLocalFailure(const Json& reply)
{
    const Json* code = json::find(reply, "code");
    // The type is tested before the value is read, as get<std::string>() throws on a number. A
    // numeric -1 does not count as a local failure.
    return code && code->is_string() && code->get<std::string>() == "-1";
}

using WholeWrapper = std::function<QCoro::Task<Json>(Json&)>;

// The returned callable takes the map by reference, so the tests can see what a wrapper wrote into
// it. That also means the map must outlive the task. An unknown name in a data row aborts the run.
WholeWrapper wholeWrapper(const QString& name)
{
    if (name == "host")
        return [](Json& r) { return rpcHostAddOrUpdate(r); };
    if (name == "ssh")
        return [](Json& r) { return rpcSshAddOrUpdate(r); };
    if (name == "web.export")
        return [](Json& r) { return rpcWebExport(r); };
    if (name == "keyword group")
        return [](Json& r) { return rpcArticleKeywordGroupSave(r); };
    if (name == "seo")
        return [](Json& r) { return rpcSeoSave(r); };
    // Passes an explicit id, while plain "seo" leaves the wrapper's default in place.
    if (name == "seo 4")
        return [](Json& r) { return rpcSeoSave(r, 4); };
    qFatal("unknown wrapper %s", qPrintable(name));
}

} // namespace

// These tests look at a call from up to three sides: the reply, the request as the backend
// received it, and the caller's map afterwards. A wrapper can get one right and another wrong.
class WrapperChecksTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestBackend> backend;
    // Built with the backend's address, hence declared after it and reset before it.
    std::unique_ptr<testenv::Session> session;

private slots:
    void initTestCase() { testenv::isolate(); }
    void init();
    void cleanup();

    void localChecks_data();
    void localChecks();
    void wholeMaps_data();
    void wholeMaps();
    void copiesLeaveTheCallersMapAlone_data();
    void copiesLeaveTheCallersMapAlone();
    void groupSaveNameFirst_data();
    void groupSaveNameFirst();
    void exportTypes_data();
    void exportTypes();
    void translationShortCut();
    void modelPlaceholder();
    void fileParts_data();
    void fileParts();
    void transportFailuresReachTheCaller();
    void secretsNeverLogged();
};

void WrapperChecksTest::init()
{
    backend = std::make_unique<TestBackend>();
    session = std::make_unique<testenv::Session>(backend->baseUrl());
    // A non-empty configuration suppresses the automatic "api.init", so backend->requests[0] is
    // the wrapper's own request.
    AppGlobals::appConfig = Json{{"site_url", "x"}};
}

void WrapperChecksTest::cleanup()
{
    session.reset();
    backend.reset();
}

void WrapperChecksTest::localChecks_data()
{
    QTest::addColumn<QString>("wrapper");
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("failure"); // empty: the record passes and is sent
    QTest::addColumn<QByteArray>("sent"); // the request when it passes

    const char* host = "host";
    // The last argument is left out for records that are refused, since nothing is sent for them
    // to compare.
    auto row = [](const char* tag, const char* w, const char* record, const char* failure, const char* sent = "") {
        QTest::newRow(tag) << QString(w) << QByteArray(record) << QString::fromUtf8(failure) << QByteArray(sent);
    };
    // The first four rows fix the order of the checks. Each one fills in a single field more than
    // the last, and the message moves on from address to port to account to key.
    row("host: empty name wins over everything", host, R"({"name":"","port":"","user":"","ssh_id":"","password":""})",
        "请输入服务器IP");
    row("host: empty port", host, R"({"name":"1.2.3.4","port":"","user":"","ssh_id":"","password":""})", "请输入端口");
    row("host: empty user", host, R"({"name":"1.2.3.4","port":22,"user":"","ssh_id":"","password":""})",
        "请输入SSH账号");
    // Either a key or a password is enough; the refusal needs both to be empty text.
    row("host: neither key nor password", host,
        R"({"name":"1.2.3.4","port":"22","user":"root","ssh_id":"","password":""})", "请输入密钥或者选择私钥");
    // An id of 0 counts as no id, so the record is checked like a new one and headed for host.add.
    row("host: id 0 is new", host, R"({"id":0,"name":""})", "请输入服务器IP");
    row("host: password without key", host, R"({"name":"h","port":"22","user":"root","ssh_id":"","password":"pw"})",
        "", "name=h&port=22&user=root&ssh_id=&password=pw&method=host.add&fail2ban_status=false");
    // The checks look for empty text, not for falsy values. The number 0 is not an empty text, so
    // it passes and is sent as "0".
    row("host: ssh_id 0 is a number and passes", host, R"({"name":"h","port":22,"user":"root","ssh_id":0,"password":""})",
        "", "name=h&port=22&user=root&ssh_id=0&password=&method=host.add&fail2ban_status=false");
    // A field is refused only when present and empty. An absent one is left to the backend, so
    // even an empty map goes out, with just the two fields the wrapper adds.
    row("host: missing keys pass", host, R"({})", "", "method=host.add&fail2ban_status=false");
    // A positive id switches to host.update: no field is checked, empty values are sent as they
    // are, and fail2ban_status is not added.
    row("host: existing record is not checked", host, R"({"id":5,"name":"","port":"","user":""})", "",
        "id=5&name=&port=&user=&method=host.update");
    row("ssh: empty name", "ssh", R"({"name":"","private_key":""})", "请输入密钥对名称");
    row("ssh: empty private key", "ssh", R"({"name":"k","private_key":""})", "RSA私钥不正确");
    row("ssh: new pair", "ssh", R"({"name":"k","private_key":"PEM","public_key":"pub"})", "",
        "name=k&private_key=PEM&public_key=pub&method=ssh.add");
    // The update wants the id under a second name: "id" stays where it was and its value 7 is
    // repeated at the end as "ssh_id".
    row("ssh: existing pair gets ssh_id", "ssh", R"({"id":7,"name":"","private_key":""})", "",
        "id=7&name=&private_key=&method=ssh.update&ssh_id=7");
}

void WrapperChecksTest::localChecks()
{
    QFETCH(QString, wrapper);
    QFETCH(QByteArray, record);
    QFETCH(QString, failure);
    QFETCH(QByteArray, sent);
    Json rec = parse(record);
    // The record is a named local because the wrapper amends it through the reference, and run()
    // finishes the task before the record is looked at.
    Json reply = testenv::run(wholeWrapper(wrapper)(rec));
    if (!failure.isEmpty()) {
        QVERIFY(isLocalFailure(reply));
        QCOMPARE(qtextOf(reply, "msg"), failure);
        QCOMPARE(backend->requests.size(), 0);
        // The record keeps the method it was headed for, and nothing else changed.
        QCOMPARE(textOf(rec, "method"), wrapper == "host" ? std::string("host.add") : std::string("ssh.add"));
        // This default is written only after the checks have passed, unlike the method, which is
        // set before them.
        QVERIFY(!json::has(rec, "fail2ban_status"));
        return;
    }
    QVERIFY(isOk(reply));
    QCOMPARE(backend->requests.size(), 1);
    QCOMPARE(wire(backend->requests[0]), sent);
    QVERIFY(json::has(rec, "method")); // amended in place
}

void WrapperChecksTest::wholeMaps_data()
{
    QTest::addColumn<QString>("wrapper");
    QTest::addColumn<QByteArray>("map");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QByteArray>("after"); // the caller's map after the call
    // A whole map is sent with its own fields first and in their own order, and the method after
    // them. Empty texts are kept, so dep_name and dep_site reach the backend as empty fields.
    QTest::newRow("site export form") << QString("web.export")
        << QByteArray(R"({"web_id":3,"name":"pack","version":"1.0","desc":"d","dep_name":"","dep_site":"","image_path":"/h/c.png"})")
        << QByteArray("web_id=3&name=pack&version=1.0&desc=d&dep_name=&dep_site=&image_path=/h/c.png&method=web.export")
        << QByteArray(R"({"web_id":3,"name":"pack","version":"1.0","desc":"d","dep_name":"","dep_site":"","image_path":"/h/c.png","method":"web.export"})");
    // "publish" is text that happens to contain JSON and travels as that text, whereas "script" is
    // a real map and is flattened to script[lang]. Mixing the two up would change the field names
    // the backend sees.
    QTest::newRow("keyword library record, nested values")
        << QString("keyword group")
        << QByteArray(R"({"id":3,"name":"n","auto_write":true,"cate_keys":["k1","k2"],"publish":"{\"a\":1}","script":{"lang":"中文"}})")
        << QByteArray(R"(id=3&name=n&auto_write=true&cate_keys=k1&cate_keys=k2&publish={"a":1}&script[lang]=中文&method=article.keyword.group.save)")
        << QByteArray(R"({"id":3,"name":"n","auto_write":true,"cate_keys":["k1","k2"],"publish":"{\"a\":1}","script":{"lang":"中文"},"method":"article.keyword.group.save"})");
    // The missing id is written into the map as 0 after the method, so the caller's own record
    // gains both keys.
    QTest::newRow("seo task without id sends 0") << QString("seo") << QByteArray(R"({"name":"t"})")
                                                 << QByteArray("name=t&method=seo.save&id=0")
                                                 << QByteArray(R"({"name":"t","method":"seo.save","id":0})");
    // Assigning to an existing key keeps its position: the 9 becomes 4 and stays first, while the
    // method is appended at the end.
    QTest::newRow("seo id replaced in its place") << QString("seo 4")
                                                  << QByteArray(R"({"id":9,"auto_push":"start"})")
                                                  << QByteArray("id=4&auto_push=start&method=seo.save")
                                                  << QByteArray(R"({"id":4,"auto_push":"start","method":"seo.save"})");
}

void WrapperChecksTest::wholeMaps()
{
    QFETCH(QString, wrapper);
    QFETCH(QByteArray, map);
    QFETCH(QByteArray, sent);
    QFETCH(QByteArray, after);
    Json m = parse(map);
    QVERIFY(isOk(testenv::run(wholeWrapper(wrapper)(m))));
    QCOMPARE(backend->requests.size(), 1);
    QCOMPARE(wire(backend->requests[0]), sent);
    // Compared as dumped text and not as values, so a change in key order would fail as well.
    QCOMPARE(QByteArray::fromStdString(json::dump(m)), after);
}

void WrapperChecksTest::copiesLeaveTheCallersMapAlone_data()
{
    QTest::addColumn<bool>("writeAdd");
    QTest::addColumn<QByteArray>("map");
    QTest::addColumn<QByteArray>("sent");
    // Values that look empty are still sent: the id of 0 as "0" and the null album as an empty
    // field.
    QTest::newRow("article save as new")
        << false << QByteArray(R"({"id":0,"parent_id":12,"title":"t","keywords":["a","b"],"status":1,"album_id":null})")
        << QByteArray("id=0&parent_id=12&title=t&keywords=a&keywords=b&status=1&album_id=&method=article.save");
    QTest::newRow("writing task")
        << true << QByteArray(R"({"title":"t","keywords":["k"],"language":"中文","api_id":2,"script":"{\"x\":1}"})")
        << QByteArray(R"(title=t&keywords=k&language=中文&api_id=2&script={"x":1}&method=article.write.add)");
}

void WrapperChecksTest::copiesLeaveTheCallersMapAlone()
{
    QFETCH(bool, writeAdd);
    QFETCH(QByteArray, map);
    QFETCH(QByteArray, sent);
    const Json original = parse(map);
    // The untouched original is kept aside, so the map handed to the wrapper can be compared with
    // it as a whole afterwards.
    Json m = original;
    Json reply = testenv::run(writeAdd ? rpcArticleWriteAdd(m) : rpcArticleSave(m));
    QVERIFY(isOk(reply));
    QCOMPARE(wire(backend->requests[0]), sent);
    // Tested apart from the full comparison because a leftover "method" is the likeliest trace of
    // a wrapper that writes into the caller's map.
    QVERIFY(!json::has(m, "method"));
    QVERIFY(m == original);
}

void WrapperChecksTest::groupSaveNameFirst_data()
{
    QTest::addColumn<QByteArray>("args");
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("no id adds") << QByteArray(R"({"name":"g"})") << QByteArray("name=g&method=web.group.add");
    // Only a positive gid means an existing group. With 0 or -1 the wrapper chooses the add method
    // and drops gid from the request altogether.
    QTest::newRow("id 0 adds") << QByteArray(R"({"gid":0,"name":"g"})") << QByteArray("name=g&method=web.group.add");
    QTest::newRow("negative id adds") << QByteArray(R"({"gid":-1,"name":"g"})")
                                      << QByteArray("name=g&method=web.group.add");
    // The smallest id that updates. Here gid is sent, but last, after the name and the method.
    QTest::newRow("id 1 updates") << QByteArray(R"({"gid":1,"name":"g"})")
                                  << QByteArray("name=g&method=web.group.update&gid=1");
}

void WrapperChecksTest::groupSaveNameFirst()
{
    QFETCH(QByteArray, args);
    QFETCH(QByteArray, sent);
    QVERIFY(isOk(testenv::run(rpcWebGroupAddOrUpdate(parse(args)))));
    QCOMPARE(wire(backend->requests[0]), sent);
}

void WrapperChecksTest::exportTypes_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("method"); // empty: refused without a request
    // The type becomes the last part of the method name, so "txt" turns into article.export.txt.
    QTest::newRow("txt") << "txt" << QByteArray("article.export.txt");
    QTest::newRow("excel") << "excel" << QByteArray("article.export.excel");
    QTest::newRow("empty") << "" << QByteArray();
    QTest::newRow("other type") << "pdf" << QByteArray();
    // Matching is exact, without folding case or accepting a known type as a prefix. Otherwise
    // "txt.delete" would end up as the method article.export.txt.delete.
    QTest::newRow("case matters") << "TXT" << QByteArray();
    QTest::newRow("longer name") << "txt.delete" << QByteArray();
    QTest::newRow("path-like") << "../excel" << QByteArray();
}

void WrapperChecksTest::exportTypes()
{
    QFETCH(QString, type);
    QFETCH(QByteArray, method);
    Json reply = testenv::run(rpcArticleExport(type.toStdString(), Json{{"status", 1}}));
    // A refusal must still carry some message for the user; its wording is left open here.
    if (method.isEmpty()) {
        QVERIFY(isLocalFailure(reply));
        QVERIFY(!textOf(reply, "msg").empty());
        QCOMPARE(backend->requests.size(), 0);
    } else {
        QVERIFY(isOk(reply));
        QCOMPARE(backend->methods(), QList<QByteArray>{method});
    }
}

void WrapperChecksTest::translationShortCut()
{
    // Only the empty text has nothing to translate.
    Json reply = testenv::run(rpcAiTrans(Json{{"trans_name", "百度翻译"}, {"query", ""}, {"from", "zh"}, {"to", "en"}}));
    QCOMPARE(QByteArray::fromStdString(json::dump(reply)), QByteArray(R"({"code":0,"res":""})"));
    QCOMPARE(backend->requests.size(), 0);

    // An absent or null query, or a blank one, is sent.
    backend->script("ai.trans", Json{{"code", 0}, {"msg", ""}, {"res", "hello"}});
    // The keys are given in another order than they are sent: this wrapper builds its request from
    // a fixed row of fields and does not copy the map. A single space is text and is passed on
    // untrimmed.
    reply = testenv::run(rpcAiTrans(Json{{"to", "en"}, {"query", " "}, {"from", "zh"}, {"trans_name", "百度翻译"}}));
    QCOMPARE(textOf(reply, "res"), std::string("hello"));
    testenv::run(rpcAiTrans(Json{{"trans_name", "百度翻译"}}));
    testenv::run(rpcAiTrans(Json{{"trans_name", "百度翻译"}, {"query", nullptr}}));
    QCOMPARE(backend->requests.size(), 3);
    QCOMPARE(wire(backend->requests[0]), QByteArray("method=ai.trans&trans_name=百度翻译&query= &from=zh&to=en"));
    // Absent fields are still sent, with empty values. An absent and a null query therefore look
    // identical on the wire, though an empty text would have been answered locally.
    QCOMPARE(wire(backend->requests[1]), QByteArray("method=ai.trans&trans_name=百度翻译&query=&from=&to="));
    QCOMPARE(wire(backend->requests[2]), QByteArray("method=ai.trans&trans_name=百度翻译&query=&from=&to="));
}

void WrapperChecksTest::modelPlaceholder()
{
    // The combo box's prompt text is not a model name, so it is replaced by an empty value; a real
    // name or an already empty one passes unchanged.
    testenv::run(rpcLanSearch(Json{{"g_name", "请选择GPT模型"}}));
    testenv::run(rpcLanSearch(Json{{"g_name", "gpt-4o"}}));
    testenv::run(rpcLanSearch(Json{{"g_name", ""}}));
    QCOMPARE(wire(backend->requests[0]), QByteArray("method=lan.search&g_name="));
    QCOMPARE(wire(backend->requests[1]), QByteArray("method=lan.search&g_name=gpt-4o"));
    QCOMPARE(wire(backend->requests[2]), QByteArray("method=lan.search&g_name="));
}

void WrapperChecksTest::fileParts_data()
{
    QTest::addColumn<QString>("wrapper");
    QTest::addColumn<QString>("fileName"); // created in a temporary folder
    QTest::addColumn<QByteArray>("names"); // field names in order, joined by ","
    QTest::addColumn<QByteArray>("uploadName");
    // The expected order is the method, the wrapper's own field if it has one, the token, and the
    // file last. The file name with a space and non-ASCII characters has to arrive intact.
    QTest::newRow("file.upload") << "file.upload" << QString("导入 list.xlsx")
                                 << QByteArray("method,is_cache,access_token,file") << QByteArray("导入 list.xlsx");
    QTest::newRow("image.upload") << "image.upload" << QString("cover.png")
                                  << QByteArray("method,album_id,access_token,file") << QByteArray("cover.png");
    QTest::newRow("product.import.csv") << "product.import.csv" << QString("products.csv")
                                        << QByteArray("method,access_token,file") << QByteArray("products.csv");
    // A name with a backslash (possible on Linux) is cut there too, so no folder part can leak.
    QTest::newRow("backslash in the name") << "product.import.csv" << QString("C:\\Users\\me\\p.csv")
                                           << QByteArray("method,access_token,file") << QByteArray("p.csv");
}

void WrapperChecksTest::fileParts()
{
    QFETCH(QString, wrapper);
    QFETCH(QString, fileName);
    QFETCH(QByteArray, names);
    QFETCH(QByteArray, uploadName);
    QTemporaryDir dir;
    const QString path = dir.filePath(fileName);
    // Covers what a text-minded upload would damage: CRLF, quotes, non-ASCII bytes, a long run of
    // 70000 bytes and a zero byte. The explicit length 4 is needed because "\0end" would otherwise
    // be taken as an empty string.
    const QByteArray content = QByteArray("col1,col2\r\n1,\"两\"\r\n") + QByteArray(70000, 'x') + QByteArray("\0end", 4);
    {
        // The inner scope closes the file and flushes it to disk before the wrapper opens it by
        // path.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    session->prefs->setText("access_token", "tok");
    const Json local = path.toStdString();
    Json reply;
    if (wrapper == "file.upload")
        reply = testenv::run(rpcFileUpload(Json{{"file", local}}));
    else if (wrapper == "image.upload")
        reply = testenv::run(rpcImageUpload(Json{{"file", local}, {"album_id", 3}}));
    else
        reply = testenv::run(rpcProductImportCsv(Json{{"file", local}}));
    QVERIFY(isOk(reply));
    QCOMPARE(backend->requests.size(), 1);
    const auto& r = backend->requests[0];
    // "file" appears once only, as the part itself: the path passed under that key is consumed and
    // not sent as a text field too.
    QCOMPARE(r.names().join(','), names);
    QCOMPARE(r.method(), wrapper.toUtf8());
    const FormPart* file = r.part("file");
    QVERIFY(file && file->isFile);
    QCOMPARE(file->filename, uploadName);
    QCOMPARE(file->value, content);
    QCOMPARE(r.field("access_token"), QByteArray("tok"));
    // The caller gave no is_cache, so the "true" is the wrapper's own default.
    if (wrapper == "file.upload")
        QCOMPARE(r.field("is_cache"), QByteArray("true"));
    if (wrapper == "image.upload")
        QCOMPARE(r.field("album_id"), QByteArray("3"));
    // The local folder never reaches the backend.
    QVERIFY(!r.body.contains(dir.path().toUtf8()));
}

void WrapperChecksTest::transportFailuresReachTheCaller()
{
    // An unreadable dropped file, or none at all, is the wrapper's own failure: nothing sent.
    Json reply = testenv::run(rpcImageUpload(Json{{"album_id", 1}, {"file", "/nonexistent/dir/a.png"}}));
    QCOMPARE(reply, Json::parse(R"({"code":"-1","msg":"无法读取文件：a.png"})"));
    // A missing "file" key, and in the next call a number in its place, count as no file. Both
    // give the same local code as an unreadable path.
    QCOMPARE(textOf(testenv::run(rpcFileUpload(Json::object())), "code"), std::string("-1"));
    QCOMPARE(textOf(testenv::run(rpcProductImportCsv(Json{{"file", 3}})), "code"), std::string("-1"));
    QCOMPARE(backend->requests.size(), 0);

    // No backend listening: code 101 naming the method, as callers test it.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    AppGlobals::backendBaseUrl = QStringLiteral("http://127.0.0.1:%1").arg(port);
    Json refused = testenv::run(rpcHostGet(Json{{"host_id", 1}}));
    QCOMPARE(json::codeOf(refused), 101);
    QVERIFY(QString::fromStdString(textOf(refused, "msg")).startsWith("网络连接失败01:"));
    QVERIFY(textOf(refused, "msg").ends_with(" : host.get"));
}

namespace {
// Qt's message handler is a plain function pointer and cannot carry a capturing lambda's state, so
// the list to fill is reached through this pointer. Null means nothing is being collected.
QStringList* captured = nullptr;
void capture(QtMsgType, const QMessageLogContext&, const QString& msg)
{
    if (captured)
        captured->append(msg);
}
} // namespace

void WrapperChecksTest::secretsNeverLogged()
{
    QStringList messages;
    captured = &messages;
    // From here until the handler is restored there are no QVERIFY or QCOMPARE calls: they return
    // on failure, which would leave the handler installed with a pointer to a destroyed list.
    auto previous = qInstallMessageHandler(capture);
    const std::string secret = "s3cr3t-Value";
    session->prefs->setText("access_token", QString::fromStdString(secret));
    // Every reply is a failure that itself contains the secret, so logging of failed replies is
    // exercised as well as logging of requests.
    backend->handler = [&](const TestBackend::Request&) -> std::optional<TestBackend::Answer> {
        return TestBackend::json(Json{{"code", 5}, {"msg", "no"}, {"password", secret}, {"private_key", secret}});
    };
    Json host = Json{{"name", "h"}, {"port", "22"}, {"user", "root"}, {"password", secret}};
    testenv::run(rpcHostAddOrUpdate(host));
    // The empty name makes this one fail locally, which covers the path where a record is refused
    // without being sent.
    Json bad = Json{{"name", ""}, {"password", secret}};
    testenv::run(rpcHostAddOrUpdate(bad));
    testenv::run(rpcWebAdminReset(Json{{"web_id", 1}, {"a_user", "a"}, {"a_pwd", secret}}));
    Json seo = Json{{"cookies", secret}};
    testenv::run(rpcSeoSave(seo, 2));
    testenv::run(rpcApiAccountSave(Json{{"name", "n"}, {"api", {{"key", secret}}}}));
    Json ssh = Json{{"name", "k"}, {"private_key", secret}};
    testenv::run(rpcSshAddOrUpdate(ssh));
    // The old handler is back before the pointer is cleared and the list inspected, so a failure
    // below is reported in the normal way.
    qInstallMessageHandler(previous);
    captured = nullptr;
    // Six wrapper calls but five requests, because the nameless host was refused locally. The
    // count also shows that the other calls really ran, so an empty log is not mistaken for
    // success.
    QCOMPARE(backend->requests.size(), 5);
    for (const QString& m : messages)
        QVERIFY2(!m.contains(QString::fromStdString(secret)), qPrintable(m));
}

TV_TEST_GUILESS_MAIN(WrapperChecksTest)
#include "test_wrapper_checks.moc"
