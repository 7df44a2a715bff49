// The stand-in's connections under a local client that holds them: idle and trickling connections end, their
// number and the bytes of requests without a sign-in are bounded, "Connection: close" is obeyed, and the
// application's own requests and status socket keep being served.
#include "SignedInBackend.h"

#include "StandinServer.h"

#include <QWebSocket>
#include <algorithm>
#include <memory>
#include <vector>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include "support/TestMain.h"

using standin::BodyLimitServer;
using standintest::SignedInStandin;

namespace {

// A raw connection to the stand-in that writes what it is told and keeps what comes back.
struct Raw {
    QTcpSocket socket;
    QByteArray got;
    explicit Raw(quint16 port)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [this] { got += socket.readAll(); });
        socket.connectToHost("127.0.0.1", port);
    }
    bool open() const { return socket.state() == QAbstractSocket::ConnectedState; }
    bool closed() const { return socket.state() == QAbstractSocket::UnconnectedState; }
};

QByteArray postHead(quint16 port, qint64 length, const QByteArray& extra = {})
{
    return "POST /api_v1 HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
        + "\r\nContent-Type: multipart/form-data; boundary=b\r\nContent-Length: " + QByteArray::number(length) + "\r\n"
        + extra + "\r\n";
}

QByteArray form(const QByteArray& method)
{
    return "--b\r\ncontent-disposition: form-data; name=\"method\"\r\n\r\n" + method + "\r\n--b--\r\n";
}

} // namespace

class StandinConnectionsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        standintest::privateHome();
        testenv::isolate();
    }
    void init()
    {
        b_ = std::make_unique<SignedInStandin>();
        QVERIFY2(b_->start(), qPrintable(b_->error));
        QVERIFY(b_->server().connections());
        b_->server().connections()->setIdleMs(400);
    }
    void cleanup()
    {
        BodyLimitServer::setUnsignedLimit(BodyLimitServer::kMaxUnsignedBytes);
        BodyLimitServer::setPeerUidLookup({});
        b_.reset();
    }

    void idleAndSlowConnectionsEnd_data();
    void idleAndSlowConnectionsEnd();
    void connectionsCapped();
    void bytesWithoutSignInBounded();
    void bigUploadsInParallel_data();
    void bigUploadsInParallel();
    void otherAccountsRefused_data();
    void otherAccountsRefused();
    void ownerOfOwnConnectionFound_data();
    void ownerOfOwnConnectionFound();
    void otherAccountRefusedForReal();
    void connectionCloseObeyed();
    void statusSocketBounded();
    void statusSocketsForAFarm();
    void uploadsLiveAsLongAsTheirRequest_data();
    void uploadsLiveAsLongAsTheirRequest();
    void linkGroupNumbersNeverReused();

private:
    quint16 port() const { return b_->server().port(); }
    QByteArray token() const { return AppGlobals::appPreferences->getText("access_token").value_or(QString()).toUtf8(); }
    std::unique_ptr<SignedInStandin> b_;
};

void StandinConnectionsTest::idleAndSlowConnectionsEnd_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("nothing sent") << 0;
    QTest::newRow("half a request, then nothing") << 1;
    QTest::newRow("a byte now and then") << 2;
    QTest::newRow("kept alive after a reply") << 3;
}

// Each is closed by the stand-in within a few idle periods; the application is served meanwhile.
void StandinConnectionsTest::idleAndSlowConnectionsEnd()
{
    QFETCH(int, kind);
    Raw raw(port());
    QTRY_VERIFY(raw.open());
    QTimer trickle;
    if (kind == 1)
        raw.socket.write(postHead(port(), 1000) + "--b\r\n");
    if (kind == 2) {
        raw.socket.write(postHead(port(), 100000));
        connect(&trickle, &QTimer::timeout, &raw.socket, [&] { raw.socket.write("x"); });
        trickle.start(50); // always within the idle period, far below the pace a request must keep
    }
    if (kind == 3) {
        const QByteArray body = form("api.pid.get");
        raw.socket.write(postHead(port(), body.size()) + body);
        QTRY_VERIFY(raw.got.contains("\"code\":0"));
    }
    QVERIFY(isOk(b_->call({{"method", "host.search"}})));
    QTRY_VERIFY_WITH_TIMEOUT(raw.closed(), 10000);
    QVERIFY(isOk(b_->call({{"method", "host.search"}})));
}

// Past the bound a new connection pushes out the quietest one that never signed in; the backend serves on.
void StandinConnectionsTest::connectionsCapped()
{
    b_->server().connections()->setIdleMs(60000);
    std::vector<std::unique_ptr<Raw>> held;
    // In batches the listen queue takes at once.
    while (held.size() < size_t(BodyLimitServer::kMaxConnections + 40)) {
        const size_t from = held.size();
        for (int i = 0; i < 40; ++i)
            held.push_back(std::make_unique<Raw>(port()));
        QTRY_VERIFY(std::all_of(held.begin() + qsizetype(from), held.end(),
                                [](const auto& r) { return r->socket.state() != QAbstractSocket::ConnectingState; }));
        QTRY_VERIFY(b_->server().connections()->connections()
                    >= std::min<int>(int(held.size()), BodyLimitServer::kMaxConnections));
    }
    QVERIFY(isOk(b_->call({{"method", "host.search"}})));
    QVERIFY(b_->server().connections()->connections() <= BodyLimitServer::kMaxConnections + 1);
    // The first ones were pushed out.
    QTRY_VERIFY(held.front()->closed());
}

// Requests without a sign-in share one bound while they arrive: the one past it is refused with a clear
// message and its connection closed; a signed-in connection is not held by them.
void StandinConnectionsTest::bytesWithoutSignInBounded()
{
    BodyLimitServer::setUnsignedLimit(1 << 20);
    b_->server().connections()->setIdleMs(60000);
    Raw first(port()), second(port()), signedIn(port());
    QTRY_VERIFY(first.open() && second.open() && signedIn.open());
    // The third connection signs in with a whole request first.
    const QByteArray token = AppGlobals::appPreferences->getText("access_token").value_or(QString()).toUtf8();
    QVERIFY(!token.isEmpty());
    const QByteArray signedForm = "--b\r\ncontent-disposition: form-data; name=\"method\"\r\n\r\nhost.search\r\n"
                                  "--b\r\ncontent-disposition: form-data; name=\"access_token\"\r\n\r\n" + token + "\r\n--b--\r\n";
    signedIn.socket.write(postHead(port(), signedForm.size()) + signedForm);
    QTRY_VERIFY(signedIn.got.contains("\"code\":0"));

    const QByteArray chunk(700 << 10, 'x');
    first.socket.write(postHead(port(), 4 << 20) + "--b\r\n" + chunk);
    QTRY_VERIFY(b_->server().connections()->unsignedBytes() > (600 << 10));
    second.socket.write(postHead(port(), 4 << 20) + "--b\r\n" + chunk);
    QTRY_VERIFY(second.got.contains("503"));
    QVERIFY2(second.got.contains("\"code\":1"), second.got.constData());
    QTRY_VERIFY(second.closed());
    QVERIFY(b_->server().connections()->unsignedBytes() <= (1 << 20));
    QVERIFY(first.open());
    // The signed-in connection sends as much again: only the per-request bound applies to it.
    signedIn.got.clear();
    const QByteArray big = "--b\r\ncontent-disposition: form-data; name=\"method\"\r\n\r\nhost.search\r\n"
                           "--b\r\ncontent-disposition: form-data; name=\"pad\"\r\n\r\n" + QByteArray(2 << 20, 'y')
        + "\r\n--b\r\ncontent-disposition: form-data; name=\"access_token\"\r\n\r\n" + token + "\r\n--b--\r\n";
    signedIn.socket.write(postHead(port(), big.size()) + big);
    QTRY_VERIFY_WITH_TIMEOUT(signedIn.got.contains("\"code\":0"), 10000);
    first.socket.abort();
    QTRY_COMPARE(b_->server().connections()->unsignedBytes(), qint64(0));
}

enum class TokenAt { First, AfterTheFile, None };
Q_DECLARE_METATYPE(TokenAt)

void StandinConnectionsTest::bigUploadsInParallel_data()
{
    QTest::addColumn<TokenAt>("tokenAt");
    QTest::addColumn<QString>("refusal"); // empty: both are served
    QTest::newRow("signed in, as the application sends them") << TokenAt::First << QString();
    QTest::newRow("no sign-in") << TokenAt::None << QString("未登录的请求过多，请稍后重试");
    // The token is looked for in the first bytes only, where the application puts it.
    QTest::newRow("token only after the file") << TokenAt::AfterTheFile << QString("未登录的请求过多，请稍后重试");
}

// Two uploads, each larger than half the bound of requests without a sign-in, on fresh connections at once.
void StandinConnectionsTest::bigUploadsInParallel()
{
    QFETCH(TokenAt, tokenAt);
    QFETCH(QString, refusal);
    constexpr qint64 kBound = 4 << 20;
    BodyLimitServer::setUnsignedLimit(kBound);
    b_->server().connections()->setIdleMs(60000);
    const QByteArray tokenPart = "--b\r\ncontent-disposition: form-data; name=\"access_token\"\r\n\r\n" + token() + "\r\n";
    QByteArray body = "--b\r\ncontent-disposition: form-data; name=\"method\"\r\n\r\nfile.upload\r\n";
    if (tokenAt == TokenAt::First)
        body += tokenPart;
    body += "--b\r\ncontent-disposition: form-data; name=\"file\"; filename=\"big.txt\"\r\n\r\n"
        + QByteArray(int(kBound * 3 / 4), 'x') + "\r\n";
    if (tokenAt == TokenAt::AfterTheFile)
        body += tokenPart;
    body += "--b--\r\n";
    Raw a(port()), b(port());
    QTRY_VERIFY(a.open() && b.open());
    // All but the end of both: they are in flight together before either is whole.
    const QByteArray head = postHead(port(), body.size()) + body.chopped(8);
    a.socket.write(head);
    b.socket.write(head);
    auto refused = [&] { return a.got.contains("503") || b.got.contains("503"); };
    QTRY_VERIFY_WITH_TIMEOUT(refused() || b_->server().connections()->receivingBytes() >= 2 * (body.size() - 8), 10000);
    if (!refusal.isEmpty()) {
        QTRY_VERIFY(refused());
        const QByteArray got = a.got.contains("503") ? a.got : b.got;
        QVERIFY2(got.contains(refusal.toUtf8()), got.constData());
        return;
    }
    QVERIFY2(!refused(), (a.got + b.got).constData());
    a.socket.write(body.right(8));
    b.socket.write(body.right(8));
    QTRY_VERIFY_WITH_TIMEOUT(a.got.contains("\"code\":0") && b.got.contains("\"code\":0"), 10000);
    QTRY_COMPARE(b_->server().connections()->unsignedBytes(), qint64(0));
}

enum class Owner { Other, Unknown };
Q_DECLARE_METATYPE(Owner)

void StandinConnectionsTest::otherAccountsRefused_data()
{
    QTest::addColumn<Owner>("owner");
    QTest::addColumn<QByteArray>("method");
    for (const auto& [name, owner] : {std::pair{"another account", Owner::Other}, {"owner not found", Owner::Unknown}})
        for (const char* method : {"api.exit", "admin.login", "admin.get"})
            QTest::addRow("%s, %s", name, method) << owner << QByteArray(method);
}

// A connection whose other end belongs to another account is answered with a refusal before anything of it is
// read: the backend goes on serving, and nothing the request asked for happens.
void StandinConnectionsTest::otherAccountsRefused()
{
    QFETCH(Owner, owner);
    QFETCH(QByteArray, method);
    QList<std::pair<quint16, quint16>> asked; // (peer port, local port)
    BodyLimitServer::setPeerUidLookup([&](const QHostAddress&, quint16 peerPort, const QHostAddress&, quint16 localPort) {
        asked.append({peerPort, localPort});
        return owner == Owner::Other ? std::optional<uint>(::geteuid() + 1) : std::nullopt;
    });
    Raw raw(port());
    quint16 clientPort = 0;
    connect(&raw.socket, &QTcpSocket::connected, this, [&] { clientPort = raw.socket.localPort(); });
    QTRY_VERIFY(clientPort != 0);
    const QByteArray body = "--b\r\ncontent-disposition: form-data; name=\"method\"\r\n\r\n" + method + "\r\n"
                            "--b\r\ncontent-disposition: form-data; name=\"username\"\r\n\r\nroot\r\n"
                            "--b\r\ncontent-disposition: form-data; name=\"password\"\r\n\r\nguess\r\n--b--\r\n";
    raw.socket.write(postHead(port(), body.size()) + body);
    QTRY_VERIFY(raw.closed());
    QVERIFY2(raw.got.startsWith("HTTP/1.1 403"), raw.got.constData());
    QVERIFY2(raw.got.contains("\"code\":1") && raw.got.contains("拒绝了其他用户的连接"), raw.got.constData());
    QVERIFY(!asked.isEmpty());
    QCOMPARE(asked.first(), std::pair(clientPort, port()));
    // The status socket is the same connection: refused too.
    QWebSocket ws;
    QStringList frames;
    connect(&ws, &QWebSocket::textMessageReceived, this, [&](const QString& t) { frames << t; });
    ws.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/socket.host.system").arg(port())));
    QTRY_COMPARE_WITH_TIMEOUT(ws.state(), QAbstractSocket::UnconnectedState, 5000);
    QVERIFY(frames.isEmpty());

    BodyLimitServer::setPeerUidLookup({});
    QVERIFY(b_->server().isServing());
    QVERIFY(isOk(b_->call({{"method", "host.search"}})));
    // No guess was counted against the name: five wrong ones are still answered as such.
    for (int i = 0; i < 5; ++i)
        QCOMPARE(qtextOf(standintest::post(port(), {{"method", "admin.login"}, {"username", "root"}, {"password", "x"}}), "msg"),
                 QString("用户名或密码错误"));
}

void StandinConnectionsTest::ownerOfOwnConnectionFound_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("IPv4") << "127.0.0.1";
    QTest::newRow("IPv4 in an IPv6 socket") << "::ffff:127.0.0.1";
}

// The real lookup finds this process's own account for its own connection, and nobody for ports nobody joined.
void StandinConnectionsTest::ownerOfOwnConnectionFound()
{
    QFETCH(QString, address);
    QTcpSocket s;
    s.connectToHost(QHostAddress(address), port());
    QTRY_COMPARE(s.state(), QAbstractSocket::ConnectedState);
    const QHostAddress local(QStringLiteral("127.0.0.1"));
    QCOMPARE(standin::loopbackPeerUid(s.localAddress(), s.localPort(), local, port()), std::optional<uint>(::geteuid()));
    QCOMPARE(standin::loopbackPeerUid(QHostAddress(address), s.localPort(), local, port()), std::optional<uint>(::geteuid()));
    QCOMPARE(standin::loopbackPeerUid(local, quint16(s.localPort() + 1), local, port()), std::nullopt);
    QVERIFY(isOk(b_->call({{"method", "host.search"}})));
}

// As root: a child process that takes another account's uid sends "api.exit" with no token for real.
void StandinConnectionsTest::otherAccountRefusedForReal()
{
    if (::geteuid() != 0)
        QSKIP("needs root to act as another account");
    int out[2];
    QCOMPARE(::pipe(out), 0);
    const QByteArray body = form("api.exit");
    const QByteArray request = postHead(port(), body.size()) + body;
    const quint16 to = port();
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // Only plain system calls in the child: it shares nothing with the event loop of the parent.
        ::close(out[0]);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(to);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            ::_exit(3);
        if (::write(fd, request.constData(), size_t(request.size())) != request.size())
            ::_exit(4);
        char buf[4096];
        ssize_t n = 0;
        while ((n = ::read(fd, buf, sizeof buf)) > 0)
            if (::write(out[1], buf, size_t(n)) != n)
                ::_exit(5);
        ::_exit(0);
    }
    ::close(out[1]);
    int status = -1;
    // The server answers on this thread: the loop runs while the child waits for its reply.
    bool reaped = false;
    auto reap = [&] { return reaped = reaped || ::waitpid(child, &status, WNOHANG) == child; };
    QTRY_VERIFY_WITH_TIMEOUT(reap(), 10000);
    QByteArray got;
    char buf[4096];
    ssize_t n = 0;
    while ((n = ::read(out[0], buf, sizeof buf)) > 0)
        got.append(buf, n);
    ::close(out[0]);
    QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, qPrintable(QString::number(status)));
    QVERIFY2(got.startsWith("HTTP/1.1 403") && got.contains("拒绝了其他用户的连接"), got.constData());
    QVERIFY(b_->server().isServing());
    QVERIFY(isOk(b_->call({{"method", "host.search"}})));
}

void StandinConnectionsTest::connectionCloseObeyed()
{
    for (const QByteArray& path : {QByteArray("/api_v1"), QByteArray("/files/none.png")}) {
        Raw raw(port());
        QTRY_VERIFY(raw.open());
        if (path == "/api_v1") {
            const QByteArray body = form("api.pid.get");
            raw.socket.write(postHead(port(), body.size(), "Connection: close\r\n") + body);
        } else {
            raw.socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port())
                             + "\r\nConnection: close\r\n\r\n");
        }
        QTRY_VERIFY_WITH_TIMEOUT(raw.closed(), 2000); // well before the idle bound of a kept-alive connection
        QVERIFY2(raw.got.startsWith("HTTP/1.1 "), raw.got.constData());
    }
}

// The application's status socket is served; one from a web page or with an oversized message is closed.
void StandinConnectionsTest::statusSocketBounded()
{
    b_->server().setStatusIntervalMs(100);
    const QUrl url(QStringLiteral("ws://127.0.0.1:%1/socket.host.system").arg(port()));
    QWebSocket app;
    QStringList frames;
    connect(&app, &QWebSocket::textMessageReceived, this, [&](const QString& t) { frames << t; });
    app.open(url);
    QTRY_COMPARE(app.state(), QAbstractSocket::ConnectedState);
    app.sendTextMessage("10.0.0.1");
    QTRY_VERIFY(frames.size() >= 2);
    // Long-lived: fifteen frames later, far past the idle bound, it is still open.
    const qsizetype before = frames.size();
    QTRY_VERIFY_WITH_TIMEOUT(frames.size() >= before + 15, 10000);
    QCOMPARE(app.state(), QAbstractSocket::ConnectedState);

    QWebSocket page(QStringLiteral("http://evil.example"));
    page.open(url);
    QTRY_COMPARE_WITH_TIMEOUT(page.state(), QAbstractSocket::UnconnectedState, 5000);

    QWebSocket big;
    big.open(url);
    QTRY_COMPARE(big.state(), QAbstractSocket::ConnectedState);
    big.sendTextMessage(QString(1 << 20, u'x'));
    QTRY_COMPARE_WITH_TIMEOUT(big.state(), QAbstractSocket::UnconnectedState, 5000);
    QCOMPARE(app.state(), QAbstractSocket::ConnectedState);
    QVERIFY(isOk(b_->call({{"method", "host.search"}})));
}

// Every server card keeps a status socket: a farm of 200 servers gets status on every card.
void StandinConnectionsTest::statusSocketsForAFarm()
{
    b_->server().setStatusIntervalMs(200);
    const QUrl url(QStringLiteral("ws://127.0.0.1:%1/socket.host.system").arg(port()));
    constexpr int kCards = 200;
    std::vector<std::unique_ptr<QWebSocket>> cards;
    std::vector<int> frames(kCards, 0);
    for (int i = 0; i < kCards; ++i) {
        cards.push_back(std::make_unique<QWebSocket>());
        QWebSocket* s = cards.back().get();
        connect(s, &QWebSocket::connected, this, [s] { s->sendTextMessage("10.0.0.1"); });
        connect(s, &QWebSocket::textMessageReceived, this, [&frames, i](const QString&) { ++frames[size_t(i)]; });
        s->open(url);
    }
    auto allFramed = [&] { return std::all_of(frames.begin(), frames.end(), [](int n) { return n > 0; }); };
    // Each connection's owner is read from the kernel's socket table: slow on a machine busy with other tests.
    QTRY_VERIFY_WITH_TIMEOUT(allFramed(), 90000);
    for (const auto& s : cards)
        QCOMPARE(s->state(), QAbstractSocket::ConnectedState);
    QVERIFY(isOk(b_->call({{"method", "host.search"}})));
}

void StandinConnectionsTest::uploadsLiveAsLongAsTheirRequest_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("kept");
    QTest::newRow("products imported") << QByteArray("product.import.csv") << QByteArray("title,price\nA,1\n") << false;
    QTest::newRow("products refused") << QByteArray("product.import.csv") << QByteArray("\xff\xfe\x00\x01") << false;
    QTest::newRow("picture refused") << QByteArray("image.upload") << QByteArray("not a picture") << false;
    QTest::newRow("file kept for its import") << QByteArray("file.upload") << QByteArray("title\nA\n") << true;
}

// The file of a request goes when the request ends, whatever its outcome; a kept upload goes after an hour.
void StandinConnectionsTest::uploadsLiveAsLongAsTheirRequest()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, content);
    QFETCH(bool, kept);
    const QString uploads = b_->server().dataDir() + "/uploads";
    const QString stale = uploads + "/stale_old.csv";
    {
        QFile old(stale);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("x");
        old.flush(); // written now, so the time set next stays
        old.setFileTime(QDateTime::currentDateTime().addSecs(-2 * 3600), QFileDevice::FileModificationTime);
    }
    const QByteArray token = AppGlobals::appPreferences->getText("access_token").value_or(QString()).toUtf8();
    const QByteArray body = "--b\r\ncontent-disposition: form-data; name=\"method\"\r\n\r\n" + method + "\r\n"
                            "--b\r\ncontent-disposition: form-data; name=\"access_token\"\r\n\r\n" + token + "\r\n"
                            "--b\r\ncontent-disposition: form-data; name=\"file\"; filename=\"up.csv\"\r\n\r\n"
        + content + "\r\n--b--\r\n";
    const Json reply = standintest::post(port(), {}, body, "multipart/form-data; boundary=b");
    QVERIFY2(intOf(reply, "code") == 0 || intOf(reply, "code") == 1, json::dump(reply).c_str());
    QStringList left = QDir(uploads).entryList(QDir::Files);
    left.removeAll("stale_old.csv");
    QCOMPARE(left.size(), kept ? 1 : 0);
    if (kept)
        QVERIFY(!QFile::exists(stale)); // a kept upload prunes the ones past their hour
}

// A deleted link group's number is not given to a new group, not even after a restart.
void StandinConnectionsTest::linkGroupNumbersNeverReused()
{
    auto newGroup = [&] {
        if (!isOk(b_->call({{"method", "code.link.save"}, {"gid", 0}, {"txt", "a"}, {"href", "https://a.example"}})))
            return qint64(-1);
        qint64 top = 0;
        for (const Json& l : listOf(b_->call({{"method", "code.link.search"}}), "link_list"))
            top = std::max<qint64>(top, intOf(l, "gid"));
        return top;
    };
    QCOMPARE(newGroup(), qint64(1));
    QCOMPARE(newGroup(), qint64(2));
    QVERIFY(isOk(b_->call({{"method", "code.link.delete"}, {"link_gid", 2}})));
    QCOMPARE(newGroup(), qint64(3));
}

TV_TEST_MAIN(StandinConnectionsTest)
#include "test_standin_connections.moc"
