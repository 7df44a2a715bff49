// The road from a request map to a decoded reply: field encoding, the multipart body, token placement,
// re-initialisation and transport failures, against the scripted test backend.
#include "core/AppGlobals.h"
#include "core/Rpc.h"
#include "core/ServerRpc.h"
#include "core/SystemRpc.h"
#include "core/Transport.h"
#include "support/TestBackend.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QHash>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QtTest>
#include "support/TestMain.h"

using transport::callBackend;

namespace {

// A bad server on a loopback port: answers every request, once it has arrived whole, with fixed raw bytes.
class RawServer : public QTcpServer {
public:
    // Written to the socket as it stands, so the caller supplies the status line, headers and
    // blank line itself, and may declare a Content-Length that the body does not match.
    QByteArray response;
    explicit RawServer(QByteArray r) : response(std::move(r))
    {
        // Port 0 lets the system pick a free port; baseUrl() reads the chosen one back through
        // serverPort(), so it is only meaningful after this call.
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several queued connections, so the queue is
            // drained until it returns null.
            while (QTcpSocket* s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    // TCP may hand over a request in several pieces. They are gathered per socket,
                    // and the whole buffer is examined again on each readyRead.
                    QByteArray& got = received[s];
                    got += s->readAll();
                    const qsizetype end = got.indexOf("\r\n\r\n");
                    // Without the blank line the headers are still incomplete. The second test
                    // stops a late readyRead from writing the answer again on a socket that
                    // already got one.
                    if (end < 0 || answered.contains(s))
                        return;
                    // Header names are case-insensitive in HTTP, so the head is lowered before the
                    // search; the body stays untouched in the buffer.
                    const QByteArray head = got.left(end).toLower();
                    const qsizetype at = head.indexOf("content-length:");
                    // The 15 is the length of "content-length:". The value runs to the next CR or
                    // to the end of the head, so "content-length: 12\r\nhost: x" gives 12. A
                    // request without the header counts as having an empty body.
                    const qint64 length = at < 0 ? 0 : head.mid(at + 15).split('\r')[0].trimmed().toLongLong();
                    // The 4 skips the blank line itself. With the headers ending at offset 200 and
                    // a declared length of 50, the answer waits until 254 bytes have arrived.
                    if (got.size() >= end + 4 + length) {
                        answered.insert(s);
                        s->write(response);
                    }
                });
            }
        });
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }
    QHash<QTcpSocket*, QByteArray> received;
    QSet<QTcpSocket*> answered;
};

// The outer object adds one level to the brackets, so the total depth is depth + 1. The size is 2
// * depth + 15 bytes: 200015 for a depth of 100000 and 400015 for 200000.
QByteArray nested(int depth) { return "{\"code\":0,\"a\":" + QByteArray(depth, '[') + QByteArray(depth, ']') + "}"; }

} // namespace

class TransportTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestBackend> backend;
    // Declared after the backend whose address it is built with, so that even without cleanup() it
    // would be destroyed first.
    std::unique_ptr<testenv::Session> session;

    // Dereferences the parse result unchecked, so it suits only replies that are JSON. Tests that
    // expect plain text call callBackend directly and compare the string.
    Json call(Json request) { return *json::parse(testenv::run(callBackend(std::move(request)))); }

private slots:
    void initTestCase() { testenv::isolate(); }
    // QtTest runs init() and cleanup() around each data row as well as each plain test, so
    // scripted answers and recorded requests start empty every time.
    void init();
    void cleanup();
    void encodesFields_data();
    void encodesFields();
    void escapesHeaderValues();
    void sendsMultipartBodyInOrder();
    void tokenAbsentOrPlaced();
    void unreadableFileIsLocalFailure();
    void hostileReplies_data();
    void hostileReplies();
    void recordsNeverBecomeFileParts();
    void initialisesFirstThenSendsOnce();
    void initWithoutConfigStillSendsOnce();
    void concurrentCallersShareOneInit();
    void initItselfReturnedWhileEmpty();
    void code17Rules_data();
    void code17Rules();
    void reinitIsBounded();
    void keepsKeyOrderWhenCompacting();
    void nonJsonBodiesPassThroughText();
    void transportFailures();
    void concurrentCallsEachGetTheirReply();
    void largeReplyDecodedAndCompacted();
    void listsKeepWhatTheCallerShows_data();
    void listsKeepWhatTheCallerShows();
};

void TransportTest::init()
{
    // The backend comes first because the session needs its address.
    backend = std::make_unique<TestBackend>();
    session = std::make_unique<testenv::Session>(backend->baseUrl());
    // Any non-empty configuration will do: it keeps the transport from sending "api.init" ahead of
    // the first request, which would shift the indexes into backend->requests. Tests about
    // initialisation empty it again themselves.
    AppGlobals::appConfig = Json{{"site_url", "x"}};
}

void TransportTest::cleanup()
{
    // Reverse order of init(): the session goes while the backend it points to still exists.
    session.reset();
    backend.reset();
}

void TransportTest::encodesFields_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("expected"); // name=value pairs joined by "&"
    // A list of scalars repeats the plain field name for each item, with no index or brackets. An
    // empty list has no item to repeat for and so leaves no trace in the body.
    QTest::newRow("empty list sends nothing, scalars repeat")
        << QByteArray(R"({"ids":[],"status":[1,2]})") << QByteArray("status=1&status=2");
    // Null differs from an empty list: the field is still sent, with an empty value.
    QTest::newRow("null keeps its name") << QByteArray(R"({"a":null})") << QByteArray("a=");
    QTest::newRow("booleans") << QByteArray(R"({"t":true,"f":false})") << QByteArray("t=true&f=false");
    QTest::newRow("integers") << QByteArray(R"({"n":-12,"z":0})") << QByteArray("n=-12&z=0");
    // A whole-valued real must not turn into an integer on the wire: 2.0 stays "2.0" and not "2",
    // while 0.1 is written in its short form without rounding digits.
    QTest::newRow("reals keep .0") << QByteArray(R"({"a":2.0,"b":0.5,"c":0.1})")
                                   << QByteArray("a=2.0&b=0.5&c=0.1");
    QTest::newRow("map at top level and nested") << QByteArray(R"({"setup":{"a":1,"in":{"k":"v"}}})")
                                                 << QByteArray("setup[a]=1&setup[in][k]=v");
    // Items that are maps need an index to keep their fields together; without it the two ids
    // would be indistinguishable from one repeated field.
    QTest::newRow("list of maps") << QByteArray(R"({"rows":[{"id":1},{"id":2}]})")
                                  << QByteArray("rows[0][id]=1&rows[1][id]=2");
    // Both list rules at once: the outer list holds containers and is indexed, the inner lists
    // hold scalars and repeat their name. So [[1,2],[3]] gives m[0] twice and m[1] once.
    QTest::newRow("list of lists") << QByteArray(R"({"m":[[1,2],[3]]})") << QByteArray("m[0]=1&m[0]=2&m[1]=3");
    QTest::newRow("empty map sends nothing") << QByteArray(R"({"e":{},"x":"y"})") << QByteArray("x=y");
    // Encoding leaves line breaks, quotes and "&" in values alone, since a multipart body
    // separates fields by its boundary. Only names and file names that go into a header are
    // escaped.
    QTest::newRow("text unchanged") << QByteArray(R"({"t":"a b\n\"c\"&中"})") << QByteArray("t=a b\n\"c\"&中");
}

void TransportTest::encodesFields()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, expected);
    QStringList pairs;
    // The "&" and "=" here are only a compact notation for comparing names, values and order in
    // one string; the transport itself sends multipart.
    for (const auto& f : transport::encodeFields(*json::parse(request.toStdString())))
        pairs << QString::fromUtf8(f.name + "=" + f.value);
    QCOMPARE(pairs.join("&").toUtf8(), expected);
}

void TransportTest::escapesHeaderValues()
{
    // CRLF, a lone CR and a lone LF each become one "%0D%0A", so the pair must be taken as a unit
    // and not escaped twice. A raw line break would end the header early, and a raw quote would
    // close the quoted name.
    QCOMPARE(transport::escapeHeaderValue("a\r\nb\rc\nd\"e"), QByteArray("a%0D%0Ab%0D%0Ac%0D%0Ad%22e"));
    // Both separators count on every platform, so a Windows path is cut down to its last component
    // on Linux too.
    QCOMPARE(transport::uploadFileName("C:\\dir\\x.csv"), QString("x.csv"));
    QCOMPARE(transport::uploadFileName("/home/u/data/x.csv"), QString("x.csv"));
    QVERIFY(transport::randomBoundary() != transport::randomBoundary());
}

void TransportTest::sendsMultipartBodyInOrder()
{
    QTemporaryFile file;
    QVERIFY(file.open());
    // The CRLF inside the content checks that the body is split at the boundary and not at line
    // breaks, and that file bytes pass unaltered.
    file.write("file\r\nbytes");
    file.flush();
    session->prefs->setText("access_token", "tok");
    // The stale token sits in the middle of the map on purpose: the stored "tok" has to overwrite
    // its value while keeping its position. The odd key tests that field names are escaped too.
    Json req = Json{{"method", "file.upload"}, {"na\"me\n", "v"}, {"access_token", "stale"}};
    transport::Uploads uploads{{"file", file.fileName()}};
    QVERIFY(isOk(testenv::run(rpc::send(req, uploads))));
    QCOMPARE(backend->requests.size(), 1);
    const auto& r = backend->requests[0];
    QVERIFY(r.formOk);
    QVERIFY(r.contentType.startsWith("multipart/form-data; boundary="));
    // Text fields first (the token replaced in its place), then the file part.
    QCOMPARE(r.names(), (QList<QByteArray>{"method", "na%22me%0D%0A", "access_token", "file"}));
    QCOMPARE(r.field("access_token"), QByteArray("tok"));
    const FormPart* f = r.part("file");
    QVERIFY(f->isFile);
    QCOMPARE(f->value, QByteArray("file\r\nbytes"));
    QCOMPARE(f->filename, transport::uploadFileName(file.fileName()).toUtf8());
    QCOMPARE(f->contentType, QByteArray("application/octet-stream"));
    QVERIFY(f->rawHeaders[0].startsWith("content-disposition: form-data; name=\"file\"; filename=\""));
    const FormPart* t = r.part("method");
    QCOMPARE(t->rawHeaders.size(), 1); // no content-type on text fields
    QVERIFY(t->rawHeaders[0].startsWith("content-disposition: "));
}

void TransportTest::tokenAbsentOrPlaced()
{
    call(Json{{"method", "a.b"}, {"x", 1}});
    QVERIFY(!backend->requests[0].has("access_token"));
    session->prefs->setText("access_token", "T");
    call(Json{{"method", "a.b"}, {"x", 1}});
    // The request has no token key of its own here, so the stored token is appended after the
    // caller's fields. Index 1 is the second call, as the backend keeps both requests.
    QCOMPARE(backend->requests[1].names(), (QList<QByteArray>{"method", "x", "access_token"}));
}

void TransportTest::unreadableFileIsLocalFailure()
{
    // Said as what happened, with code "-1" as text, and not blamed on the network.
    transport::Uploads missing{{"file", "/nonexistent/dir/a.png"}};
    // The path is absolute but the message ends in "a.png" alone, so the folder is not repeated to
    // the user.
    Json reply = testenv::run(rpc::send(Json{{"method", "image.upload"}}, missing));
    QCOMPARE(reply, Json::parse(R"({"code":"-1","msg":"无法读取文件：a.png"})"));
    // A directory exists but cannot be read as a file, so it must fail the same way as a missing
    // path instead of being sent as an empty part.
    QDir dir = QDir::temp();
    transport::Uploads folder{{"file", dir.path()}};
    QCOMPARE(textOf(testenv::run(rpc::send(Json{{"method", "image.upload"}}, folder)), "code"), std::string("-1"));
    QCOMPARE(backend->requests.size(), 0);
}

void TransportTest::hostileReplies_data()
{
    QTest::addColumn<QString>("route");   // "text": callBackend, "map": a wrapper, "auth"/"login": sign-in wrappers
    QTest::addColumn<QByteArray>("http"); // a whole raw HTTP answer from a bad server, or empty for the body below
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("msg"); // a part of "msg"
    const QByteArray none;
    // Depth is judged before the body is decoded into nested values, since recursing 100000 levels
    // could exhaust the stack. The two sizes put the work on the UI thread and on a worker, and
    // the outcome must be 102 in both.
    QTest::newRow("deep nesting, UI thread") << "map" << none << nested(100000) << 102 << "a.b";
    QTest::newRow("deep nesting, UI thread, text") << "text" << none << nested(100000) << 102 << "a.b";
    QTest::newRow("deep nesting, worker") << "map" << none << nested(200000) << 102 << "a.b";
    QTest::newRow("deep nesting, worker, text") << "text" << none << nested(200000) << 102 << "a.b";
    QTest::newRow("brackets inside a text do not count")
        << "map" << none << "{\"code\":0,\"msg\":\"" + QByteArray(1000, '[') + "\"}" << 0 << "[[[";
    // With the enclosing object this makes exactly json::kMaxDepth levels, which is still
    // accepted: the bound is inclusive.
    QTest::newRow("nesting at the bound") << "map" << none << nested(json::kMaxDepth - 1) << 0 << "";
    // The literal is split after \xc3 because "b" is a hex digit and would otherwise be swallowed
    // by the escape. The lone \xff and the cut-off \xc3 each become one U+FFFD, and the "b" after
    // them survives.
    QTest::newRow("invalid UTF-8 replaced") << "map" << none << QByteArray("{\"code\":0,\"msg\":\"a\xff\xc3" "b\"}") << 0
                                            << "a\uFFFD\uFFFDb";
    // The bytes ED A0 80 would encode a surrogate, which UTF-8 forbids, so they too are replaced
    // rather than passed on.
    QTest::newRow("invalid UTF-8 replaced, text")
        << "text" << none << QByteArray("{\"code\":0,\"msg\":\"\xed\xa0\x80z\"}") << 0 << "\uFFFD";
    QTest::newRow("302 is not followed")
        << "map" << QByteArray("HTTP/1.1 302 Found\r\nLocation: %BACKEND%/api_v1\r\nContent-Length: 0\r\n\r\n")
        << none << 101 << "a.b";
    QTest::newRow("307 is not followed")
        << "text" << QByteArray("HTTP/1.1 307 Temporary Redirect\r\nLocation: %BACKEND%/api_v1\r\nContent-Length: 0\r\n\r\n")
        << none << 101 << "a.b";
    // Only a few body bytes follow the declared 300000000. The failure therefore has to come from
    // the header, without waiting for or buffering the rest.
    QTest::newRow("declared size over the bound")
        << "map" << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 300000000\r\n\r\n{\"code\":0,")
        << none << 101 << "too large";
    // The sign-in wrappers do not accept readable data even when its shape is right and "code" is
    // 0. They answer with their own negative code, -101 for auth and -102 for login.
    QTest::newRow("sign-in data in clear") << "auth" << none
                                           << QByteArray(R"({"code":0,"data":"{\"access_token\":\"t\",\"admin\":{\"id\":1}}"})")
                                           << -101 << "系统错误101";
    QTest::newRow("login data in clear") << "login" << none
                                         << QByteArray(R"({"code":0,"data":"{\"access_token\":\"t\"}"})") << -102
                                         << "系统错误102";
    QTest::newRow("sign-in data a map") << "auth" << none << QByteArray(R"({"code":0,"data":{"access_token":"t"}})")
                                        << -101 << "系统错误101";
}

void TransportTest::hostileReplies()
{
    QFETCH(QString, route);
    QFETCH(QByteArray, http);
    QFETCH(QByteArray, body);
    QFETCH(int, code);
    QFETCH(QString, msg);
    std::unique_ptr<RawServer> bad;
    if (!http.isEmpty()) {
        // Anything that reaches the good backend at the redirect's target answers code 0.
        bad = std::make_unique<RawServer>(http.replace("%BACKEND%", backend->baseUrl().toUtf8()));
        // Redirects the client to the bad server after init() had pointed it at the good one; the
        // good backend stays up as the redirect target.
        AppGlobals::backendBaseUrl = bad->baseUrl();
    } else {
        // The body is scripted for all three methods because the route decides which of them is
        // called.
        for (const char* m : {"a.b", "admin.auth", "admin.login"})
            backend->script(m, TestBackend::raw(body, "application/json"));
    }
    Json reply;
    if (route == "text")
        reply = *json::parse(testenv::run(callBackend(Json{{"method", "a.b"}})));
    else if (route == "map")
        reply = testenv::run(rpc::send(Json{{"method", "a.b"}}));
    else if (route == "auth")
        reply = testenv::run(rpcAdminAuth());
    else
        reply = testenv::run(rpcAdminLogin(Json{{"username", "u"}, {"password", "p"}}));
    QCOMPARE(json::codeOf(reply), code);
    QVERIFY2(json::qtextOf(reply, "msg").contains(msg), json::dump(reply).c_str());
    // Whatever the route, no token from a rejected or malformed reply may surface in what the
    // caller receives.
    QVERIFY(!json::has(reply, "access_token"));
    // An empty request list is the direct proof that the Location header was not followed; the
    // code alone could come from another failure.
    if (bad)
        QCOMPARE(backend->requests.size(), 0);
}

void TransportTest::recordsNeverBecomeFileParts()
{
    // A record sent back whole may hold anything the backend sent: a one-key {"@file": path} map stays text.
    QTemporaryFile secret;
    QVERIFY(secret.open());
    secret.write("SECRET-CONTENT");
    secret.flush();
    const std::string path = secret.fileName().toStdString();
    // The marker map appears once directly under a field and once inside a list, so both encoding
    // paths are covered. They become note[@file] and list[0][@file].
    Json host = Json{{"id", 5}, {"name", "h"}, {"note", {{"@file", path}}}, {"list", Json::array({{{"@file", path}}})}};
    QVERIFY(isOk(testenv::run(rpcHostAddOrUpdate(host))));
    const auto& r = backend->requests.at(0);
    for (const FormPart& p : r.parts)
        QVERIFY2(!p.isFile, p.name.constData());
    QCOMPARE(r.field("note[@file]"), QByteArray::fromStdString(path));
    // Checked on the raw body as well, so the file's content would be noticed even if it travelled
    // in a text field.
    QVERIFY(!r.body.contains("SECRET-CONTENT"));
}

void TransportTest::initialisesFirstThenSendsOnce()
{
    AppGlobals::appConfig = Json::object();
    backend->script("web.delete", Json{{"code", 0}, {"msg", "deleted"}});
    Json reply = call(Json{{"method", "web.delete"}, {"ids", {3}}});
    QCOMPARE(textOf(reply, "msg"), std::string("deleted"));
    QCOMPARE(backend->methods(), (QList<QByteArray>{"api.init", "web.delete"}));
    QCOMPARE(backend->requests[0].field("agent_id"), QByteArray("1000"));
    // The configuration comes from the backend's "api.init" reply and is stored globally, which is
    // what spares later calls another init.
    QCOMPARE(textOf(AppGlobals::appConfig, "site_url"), std::string("http://maker.example"));
}

void TransportTest::initWithoutConfigStillSendsOnce()
{
    AppGlobals::appConfig = Json::object();
    // The refused init leaves the configuration empty, yet the caller's request still goes out. As
    // nothing was stored, the second round tries the init again, giving four requests.
    backend->script("api.init", Json{{"code", 5}, {"msg", "no"}});
    for (int i = 0; i < 2; ++i)
        call(Json{{"method", "host.add"}});
    QCOMPARE(backend->methods(), (QList<QByteArray>{"api.init", "host.add", "api.init", "host.add"}));
    QVERIFY(AppGlobals::appConfig.empty());
}

void TransportTest::concurrentCallersShareOneInit()
{
    // Three requests start together before any configuration: one "api.init" serves them all.
    AppGlobals::appConfig = Json::object();
    // The 200 ms delay keeps the init in flight while the other two calls start, so they have to
    // join it instead of launching their own.
    TestBackend::Answer slowInit = TestBackend::json(
        Json{{"code", 0}, {"config", {{"site_url", "http://maker.example"}}}}, 200);
    backend->script("api.init", slowInit);
    auto a = callBackend(Json{{"method", "host.search"}});
    auto b = callBackend(Json{{"method", "web.search"}});
    auto c = callBackend(Json{{"method", "app.basic.search"}});
    // Waiting on all three together spins the event loop once for all of them; running them one
    // after another would not show the sharing.
    QTRY_VERIFY_WITH_TIMEOUT(a.isReady() && b.isReady() && c.isReady(), 10000);
    QCOMPARE(backend->count("api.init"), 1);
    QCOMPARE(backend->methods().first(), QByteArray("api.init"));
    QCOMPARE(backend->count("host.search") + backend->count("web.search") + backend->count("app.basic.search"), 3);
}

void TransportTest::initItselfReturnedWhileEmpty()
{
    AppGlobals::appConfig = Json::object();
    // An explicit "api.init" must not trigger a preliminary one, or it would be sent twice. Its
    // reply goes back to the caller like any other.
    Json reply = call(Json{{"method", "api.init"}, {"agent_id", 1000}});
    QVERIFY(json::has(reply, "config"));
    QCOMPARE(backend->methods(), (QList<QByteArray>{"api.init"}));
}

void TransportTest::code17Rules_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<bool>("reinit");
    QTest::newRow("compact 17") << QByteArray(R"({"code":17,"msg":"x"})") << QByteArray("application/json") << true;
    // A JSON content type causes the body to be compacted first, so the space after the colon no
    // longer hides the code. The same bytes as text/html stay spaced and do not match.
    QTest::newRow("spaced JSON is compacted")
        << QByteArray(R"({"code": 17, "msg": "x"})") << QByteArray("application/json") << true;
    QTest::newRow("code 170") << QByteArray(R"({"code":170,"msg":"x"})") << QByteArray("application/json") << false;
    QTest::newRow("spaced, not declared JSON")
        << QByteArray(R"({"code": 17, "msg": "x"})") << QByteArray("text/html") << false;
    // The inner row holds the very characters "code":17, so a plain search through the compacted
    // text would match. For a JSON body only the top-level code counts.
    QTest::newRow("nested code 17 only") << QByteArray(R"({"code":0,"list":[{"code":17,"a":1}]})")
                                         << QByteArray("application/json") << false;
    // A body that is not JSON has no top-level code, so here the marker is looked for in the text
    // itself.
    QTest::newRow("text body with marker") << QByteArray(R"(oops "code":17, here)") << QByteArray("text/plain")
                                           << true;
    QTest::newRow("text code 17") << QByteArray(R"({"code":"17","msg":"x"})") << QByteArray("application/json")
                                  << false;
}

void TransportTest::code17Rules()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, type);
    QFETCH(bool, reinit);
    backend->script("a.b", TestBackend::raw(body, type));
    // Answers for one method are served in the order scripted, so this one is for the repeat after
    // "api.init". Rows that do not re-initialise leave it unused.
    backend->script("a.b", Json{{"code", 0}, {"msg", "second"}});
    call(Json{{"method", "a.b"}});
    if (reinit)
        QCOMPARE(backend->methods(), (QList<QByteArray>{"a.b", "api.init", "a.b"}));
    else
        QCOMPARE(backend->methods(), (QList<QByteArray>{"a.b"}));
}

void TransportTest::reinitIsBounded()
{
    backend->script("a.b", Json{{"code", 17}, {"msg", "again"}});
    backend->script("api.init", Json{{"code", 17}, {"msg", "again"}});
    Json reply = testenv::run(rpc::send(Json{{"method", "a.b"}}));
    QCOMPARE(json::codeOf(reply), 17);
    // The three requests are "a.b", "api.init" and "a.b" again. The second 17 is returned as it
    // is, and a 17 from "api.init" itself starts no further round; otherwise this would loop for
    // ever.
    QCOMPARE(backend->requests.size(), 3);
}

void TransportTest::keepsKeyOrderWhenCompacting()
{
    // The keys are deliberately unsorted and the content type carries a charset parameter, which
    // must not stop it from being recognised as JSON. Only the whitespace goes.
    backend->script("a.b", TestBackend::raw(R"({ "z": 1, "code": 0, "a": {"y": [1, 2.5], "b": "中"} })",
                                            "application/json; charset=utf-8"));
    std::string text = testenv::run(callBackend(Json{{"method", "a.b"}}));
    QCOMPARE(QString::fromStdString(text), QString(R"({"z":1,"code":0,"a":{"y":[1,2.5],"b":"中"}})"));
}

void TransportTest::nonJsonBodiesPassThroughText()
{
    backend->script("a.b", TestBackend::raw("<html>busy</html>", "text/html"));
    QCOMPARE(testenv::run(callBackend(Json{{"method", "a.b"}})), std::string("<html>busy</html>"));
    // The wrappers turn it into a failure that names the method instead of an error.
    Json reply = testenv::run(rpc::send(Json{{"method", "a.b"}}));
    QCOMPARE(json::codeOf(reply), 102);
    QVERIFY(textOf(reply, "msg").find("a.b") != std::string::npos);
    // Valid JSON, but an array has no "code" to read, so the wrapper reports it as undecodable
    // just like the HTML page.
    backend->script("c.d", TestBackend::raw("[1,2]", "application/json"));
    QCOMPARE(json::codeOf(testenv::run(rpc::send(Json{{"method", "c.d"}}))), 102);
}

void TransportTest::transportFailures()
{
    // The HTTP status decides here: a 500 becomes code 101 in the transport's own JSON, and the
    // body "boom" is not passed on.
    backend->script("a.b", TestBackend::raw("boom", "text/plain", 500));
    Json reply = call(Json{{"method", "a.b"}});
    QCOMPARE(json::codeOf(reply), 101);
    QVERIFY(QString::fromStdString(textOf(reply, "msg")).startsWith("网络连接失败01:"));
    QVERIFY(textOf(reply, "msg").ends_with(" : a.b"));
    // Json keeps insertion order, so this pins "code" as the first key of the locally built reply.
    QCOMPARE(reply.begin().key(), std::string("code"));

    // A refused connection: a port that was just free.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    AppGlobals::backendBaseUrl = QStringLiteral("http://127.0.0.1:%1").arg(port);
    Json refused = call(Json{{"method", "admin.auth"}});
    QCOMPARE(json::codeOf(refused), 101);
    // Through a wrapper the failure stays the same reply.
    QCOMPARE(json::codeOf(testenv::run(rpc::send(Json{{"method", "admin.auth"}}))), 101);
    QVERIFY(textOf(refused, "msg").find("admin.auth") != std::string::npos);
}

void TransportTest::concurrentCallsEachGetTheirReply()
{
    // The slow call starts first but is answered 300 ms later. Replies thus arrive in the opposite
    // order to the requests, and matching them by arrival would swap the two texts.
    backend->script("slow", TestBackend::json(Json{{"code", 0}, {"msg", "slow"}}, 300));
    backend->script("fast", Json{{"code", 0}, {"msg", "fast"}});
    auto slow = rpc::send(Json{{"method", "slow"}});
    auto fast = rpc::send(Json{{"method", "fast"}});
    QCOMPARE(textOf(testenv::run(std::move(fast)), "msg"), std::string("fast"));
    QCOMPARE(textOf(testenv::run(std::move(slow)), "msg"), std::string("slow"));
}

void TransportTest::largeReplyDecodedAndCompacted()
{
    Json big = Json{{"code", 0}, {"web_list", Json::array()}};
    for (int i = 0; i < 20000; ++i)
        big["web_list"].push_back(Json{{"id", i}, {"title", "站点 " + std::to_string(i)}});
    // The indented dump leaves whitespace for the compaction to remove, on a body large enough to
    // make a costly decode.
    backend->script("web.search", TestBackend::raw(QByteArray::fromStdString(big.dump(2)), "application/json"));
    // The limit equals the number of rows; a smaller one would make the row cut drop part of the
    // list before it is counted.
    Json reply = testenv::run(rpc::send(Json{{"method", "web.search"}, {"limit", 20000}}));
    QCOMPARE(listOf(reply, "web_list").size(), size_t(20000));
    QCOMPARE(intOf(listOf(reply, "web_list")[19999], "id"), 19999);
}

void TransportTest::listsKeepWhatTheCallerShows_data()
{
    QTest::addColumn<QByteArray>("request"); // the request's fields besides "method"
    QTest::addColumn<int>("rows");           // rows in the reply's list
    QTest::addColumn<int>("inner");          // items of a list inside every row
    QTest::addColumn<int>("padding");        // bytes of text in every row (a big body is decoded off the UI thread)
    QTest::addColumn<int>("keptRows");
    QTest::addColumn<int>("keptInner");
    const int bound = int(transport::kListRowBound);
    QTest::newRow("page size: the rest dropped") << QByteArray(R"({"page":1,"limit":20})") << 100 << 0 << 0 << 20 << 0;
    QTest::newRow("page_size") << QByteArray(R"({"page_size":50})") << 120 << 0 << 0 << 50 << 0;
    QTest::newRow("page size as text") << QByteArray(R"({"limit":"10"})") << 30 << 0 << 0 << 10 << 0;
    QTest::newRow("fewer than a page") << QByteArray(R"({"limit":20})") << 5 << 2 << 0 << 5 << 2;
    QTest::newRow("unpaged: the stated bound") << QByteArray("{}") << bound + 300 << 0 << 0 << bound << 0;
    QTest::newRow("unpaged under the bound") << QByteArray("{}") << bound << 0 << 0 << bound << 0;
    // The page size governs only the outer list, cut from 5 rows to 3. The list inside a row falls
    // under the general bound and loses just its one surplus item.
    QTest::newRow("a list inside a row: the bound") << QByteArray(R"({"limit":3})") << 5 << bound + 1 << 0 << 3 << bound;
    // 3000 rows with 200 bytes of padding make over 600000 bytes, and the cut must come out the
    // same as on the small bodies.
    QTest::newRow("big body, off the UI thread") << QByteArray(R"({"limit":20})") << 3000 << 0 << 200 << 20 << 0;
}

void TransportTest::listsKeepWhatTheCallerShows()
{
    QFETCH(QByteArray, request);
    QFETCH(int, rows);
    QFETCH(int, inner);
    QFETCH(int, padding);
    QFETCH(int, keptRows);
    QFETCH(int, keptInner);
    Json list = Json::array();
    for (int i = 1; i <= rows; ++i) {
        Json row{{"id", i}, {"title", std::string(size_t(padding), 'x')}};
        if (inner > 0)
            row["domain_list"] = Json::array();
        for (int j = 0; j < inner; ++j)
            row["domain_list"].push_back("d" + std::to_string(j) + ".example.com");
        list.push_back(std::move(row));
    }
    // "total" and "group_list" stand beside the long list to show that cutting it changes neither
    // the stated total nor a short list.
    const Json sent{{"code", 0}, {"total", rows}, {"web_list", std::move(list)}, {"group_list", Json::array({1, 2})}};
    backend->script("web.search", TestBackend::raw(QByteArray::fromStdString(sent.dump()), "application/json"));
    Json call = *json::parse(request.toStdString());
    call["method"] = "web.search";
    const Json reply = testenv::run(rpc::send(std::move(call)));
    QVERIFY(isOk(reply));
    QCOMPARE(intOf(reply, "total"), rows);
    QCOMPARE(listOf(reply, "group_list").size(), size_t(2));
    const Json kept = listOf(reply, "web_list");
    QCOMPARE(int(kept.size()), keptRows);
    // The first rows, in order.
    QCOMPARE(intOf(kept.back(), "id"), keptRows);
    QCOMPARE(textOf(kept.back(), "title").size(), size_t(padding));
    // When inner is 0 the rows have no "domain_list" at all, and listOf yields an empty list,
    // which matches the expected 0.
    QCOMPARE(int(listOf(kept.front(), "domain_list").size()), keptInner);
}

// The .moc include that follows is needed because the Q_OBJECT class is declared in a source file
// and not in a header; without it the meta-object code would be missing at link time.
TV_TEST_GUILESS_MAIN(TransportTest)
#include "test_transport.moc"
