#include "StandinServer.h"

#include "SoftwareLogos.h"

#include "FormDecode.h"
#include "FormParser.h"
#include "methods/ServerMethods.h"
#include "methods/Support.h"

#include "core/Crypto.h"
#include "core/KeyFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QMimeDatabase>
#include <QPointer>
#include <QTcpServer>
#include <QThread>
#include <QUrl>
#include <QUuid>
#include <QWebSocket>

#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace standin {
namespace {

QByteArray replyBytes(const Json& reply) { return QByteArray::fromStdString(reply.dump(-1, ' ', false, Json::error_handler_t::replace)); }

// What the backend publishes for its records, by folder and kind: pictures, and the pages it builds.
bool isPublishedPath(const QString& path)
{
    const QStringList seg = path.split(u'/', Qt::SkipEmptyParts);
    if (seg.size() != 3 || seg[0] != u"files" || seg[2].startsWith(u'.'))
        return false;
    const QString suffix = QFileInfo(seg[2]).suffix().toLower();
    static const QStringList pictures{"png", "jpg", "jpeg", "gif", "webp", "bmp"};
    if (seg[1] == u"images" || seg[1] == u"covers" || seg[1] == u"ads")
        return pictures.contains(suffix);
    return seg[1] == u"ai_sites" && suffix == u"html";
}

// A text field of the raw parts, before the form is decoded.
QByteArray rawField(const QList<FormPart>& parts, const QByteArray& name)
{
    for (const FormPart& p : parts)
        if (!p.isFile && p.name == name)
            return p.value;
    return {};
}

// An address of /proc/net/tcp (8 hex digits) or tcp6 (32): words of 4 bytes in the machine's order.
std::optional<QHostAddress> procAddress(const QByteArray& hex)
{
    if (hex.size() != 8 && hex.size() != 32)
        return std::nullopt;
    quint8 bytes[16];
    for (qsizetype w = 0; w < hex.size() / 8; ++w) {
        bool ok = false;
        const quint32 word = hex.mid(w * 8, 8).toUInt(&ok, 16);
        if (!ok)
            return std::nullopt;
        std::memcpy(bytes + w * 4, &word, 4);
    }
    if (hex.size() == 8)
        return QHostAddress(qFromBigEndian<quint32>(bytes));
    return QHostAddress(bytes);
}

QHostAddress plain(const QHostAddress& a)
{
    bool mapped = false;
    const quint32 v4 = a.toIPv4Address(&mapped);
    return mapped && a.protocol() == QAbstractSocket::IPv6Protocol ? QHostAddress(v4) : a;
}

// "ADDR:PORT" of the table.
bool procEndpoint(const QByteArray& field, const QHostAddress& address, quint16 port)
{
    const qsizetype colon = field.indexOf(':');
    if (colon < 0)
        return false;
    bool ok = false;
    const uint p = field.mid(colon + 1).toUInt(&ok, 16);
    if (!ok || p != port)
        return false;
    const auto a = procAddress(field.left(colon));
    return a && plain(*a) == address;
}

} // namespace

// The kernel's answer for one exact connection (sock_diag): its owner, or nobody when there is no live socket
// with these ends. Unanswered (no such netlink family here) gives nullopt in the outer optional. One question per
// connection, whatever the number of sockets on the machine: reading the text tables instead costs a line per
// socket, thousands on a machine whose tests leave closed connections waiting out their time.
static std::optional<std::optional<uint>> diagPeerUid(const QHostAddress& from, quint16 fromPort, const QHostAddress& to, quint16 toPort)
{
    const bool v4 = from.protocol() == QAbstractSocket::IPv4Protocol && to.protocol() == QAbstractSocket::IPv4Protocol;
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0)
        return std::nullopt;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    timeval wait{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    struct {
        nlmsghdr head;
        inet_diag_req_v2 req;
    } ask{};
    ask.head.nlmsg_len = sizeof ask;
    ask.head.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    ask.head.nlmsg_flags = NLM_F_REQUEST;
    ask.head.nlmsg_seq = 1;
    ask.req.sdiag_family = v4 ? AF_INET : AF_INET6;
    ask.req.sdiag_protocol = IPPROTO_TCP;
    ask.req.idiag_states = ~0u;
    ask.req.id.idiag_sport = htons(fromPort);
    ask.req.id.idiag_dport = htons(toPort);
    ask.req.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    ask.req.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    auto putAddress = [v4](__be32* into, const QHostAddress& a) {
        if (v4) {
            const quint32 n = qToBigEndian(a.toIPv4Address());
            std::memcpy(into, &n, 4);
        } else {
            const Q_IPV6ADDR b = a.toIPv6Address();
            std::memcpy(into, b.c, 16);
        }
    };
    putAddress(ask.req.id.idiag_src, from);
    putAddress(ask.req.id.idiag_dst, to);
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd, &ask, sizeof ask, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) != sizeof ask)
        return std::nullopt;
    alignas(nlmsghdr) char buf[8192];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0)
        return std::nullopt;
    int left = int(n);
    for (auto* h = reinterpret_cast<nlmsghdr*>(buf); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
        if (h->nlmsg_type == NLMSG_ERROR) {
            const auto* e = static_cast<const nlmsgerr*>(NLMSG_DATA(h));
            if (h->nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr)) && e->error == -ENOENT)
                return std::optional<uint>{};
            return std::nullopt; // a kernel that does not answer this question: read the tables
        }
        if (h->nlmsg_type == SOCK_DIAG_BY_FAMILY && h->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
            const auto* m = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
            // A closed socket waiting out its time belongs to nobody any more.
            if (m->idiag_state == 6)
                return std::optional<uint>{};
            return std::optional<uint>{m->idiag_uid};
        }
    }
    return std::nullopt;
}

std::optional<uint> loopbackPeerUid(const QHostAddress& peer, quint16 peerPort, const QHostAddress& local, quint16 localPort)
{
    const QHostAddress from = plain(peer), to = plain(local);
    if (const auto asked = diagPeerUid(from, peerPort, to, localPort))
        return *asked;
    bool anyTable = false;
    std::optional<uint> found;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile f(QString::fromLatin1(table));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        anyTable = true;
        const QList<QByteArray> lines = f.readAll().split('\n');
        for (const QByteArray& line : lines) {
            // sl local rem st tx:rx tr:when retrnsmt uid ...
            const QList<QByteArray> fields = line.simplified().split(' ');
            // A closed socket waiting out its time (06) belongs to nobody any more.
            if (fields.size() < 8 || fields[3] == "06" || !procEndpoint(fields[1], from, peerPort)
                || !procEndpoint(fields[2], to, localPort))
                continue;
            bool ok = false;
            const uint uid = fields[7].toUInt(&ok);
            if (!ok)
                continue;
            found = uid;
            if (fields[3] == "01") // established: the live one
                return found;
        }
    }
    if (!anyTable)
        return uint(::geteuid());
    return found;
}

qint64 BodyLimitServer::limit_ = kMaxBodyBytes;
qint64 BodyLimitServer::unsignedLimit_ = kMaxUnsignedBytes;
BodyLimitServer::PeerUidLookup BodyLimitServer::peerUid_;

namespace {

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

// A reply written straight to a connection that is then closed, before the HTTP server sees any of it.
void refuseAtOnce(QTcpSocket* s, const QByteArray& status, const QString& msg)
{
    const QByteArray body = replyBytes({{"code", 1}, {"msg", msg.toStdString()}});
    s->write("HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: "
             + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    s->disconnectFromHost();
}

} // namespace

void BodyLimitServer::setPeerUidLookup(PeerUidLookup lookup) { peerUid_ = std::move(lookup); }

BodyLimitServer::BodyLimitServer(QObject* parent) : QTcpServer(parent)
{
    sweep_.setInterval(std::max(50, idleMs_ / 5));
    connect(&sweep_, &QTimer::timeout, this, &BodyLimitServer::sweep);
    sweep_.start();
}

void BodyLimitServer::setIdleMs(int ms)
{
    idleMs_ = ms;
    sweep_.setInterval(std::max(50, ms / 5));
}

void BodyLimitServer::incomingConnection(qintptr descriptor)
{
    auto* s = new QTcpSocket(this);
    if (!s->setSocketDescriptor(descriptor)) {
        delete s;
        return;
    }
    if (conns_.size() >= kMaxConnections && !makeRoom()) {
        // Refused at once: held open, it would only be one more descriptor taken.
        s->write("HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
        s->disconnectFromHost();
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        QTimer::singleShot(1000, s, &QObject::deleteLater);
        return;
    }
    // Only the user who started the backend: loopback is shared by every account on the machine, and the open
    // methods (closing the backend, signing in) would be theirs too.
    const std::optional<uint> owner = peerUid_ ? peerUid_(s->peerAddress(), s->peerPort(), s->localAddress(), s->localPort())
                                               : loopbackPeerUid(s->peerAddress(), s->peerPort(), s->localAddress(), s->localPort());
    if (owner != uint(::geteuid())) {
        const QByteArray body = replyBytes({{"code", 1}, {"msg", "后台只为启动它的用户服务，拒绝了其他用户的连接"}});
        s->write("HTTP/1.1 403 Forbidden\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: "
                 + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        s->flush();
        // Only the sending side ends here: closed with the request still unread, the connection would be reset
        // and the client might lose the reply. What comes is dropped unread until the client has gone.
        ::shutdown(int(s->socketDescriptor()), SHUT_WR);
        connect(s, &QTcpSocket::readyRead, s, [s] { s->readAll(); });
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        QTimer::singleShot(2000, s, &QObject::deleteLater);
        return;
    }
    conns_.insert(s, Conn{.socket = s, .peerPort = s->peerPort(), .last = nowMs()});
    connect(s, &QObject::destroyed, this, [this, s] {
        auto it = conns_.find(s);
        if (it == conns_.end())
            return;
        release(*it);
        conns_.erase(it);
    });
    // Connected before the HTTP server's own reader, so this sees every chunk before it is taken.
    connect(s, &QTcpSocket::readyRead, this, [this, s] { received(s); });
    connect(s, &QTcpSocket::bytesWritten, this, [this, s] {
        if (auto it = conns_.find(s); it != conns_.end())
            it->last = nowMs();
    });
    addPendingConnection(s);
}

void BodyLimitServer::received(QTcpSocket* s)
{
    auto it = conns_.find(s);
    if (it == conns_.end())
        return;
    Conn& c = *it;
    if (c.refused) {
        s->readAll();
        return;
    }
    const qint64 now = nowMs();
    const qint64 fresh = s->bytesAvailable();
    if (c.seen == 0)
        c.started = now;
    c.last = now;
    c.seen += fresh;
    if (!c.signedIn)
        unsigned_ += fresh;
    if (!c.signedIn && !c.unsignedRequest)
        scanForToken(c, s, fresh);
    if (c.seen > limit_) {
        refuse(s, c, "413 Payload Too Large", QStringLiteral("请求过大（最多%1MB）").arg(limit_ >> 20));
    } else if (!c.signedIn && unsigned_ > unsignedLimit_) {
        // Said as it is: a request whose token has not come yet may well be signed in.
        refuse(s, c, "503 Service Unavailable", c.unsignedRequest ? QStringLiteral("未登录的请求过多，请稍后重试")
                                                                   : QStringLiteral("同时收到的数据过多，请稍后重试"));
    }
}

void BodyLimitServer::scanForToken(Conn& c, QTcpSocket* s, qint64 fresh)
{
    if (!tokenCheck_)
        return;
    // Only what this request has brought so far: bytes still waiting belong to it.
    const qint64 take = std::min<qint64>(fresh, kTokenScanBytes - c.head.size());
    if (take > 0)
        c.head += s->peek(take);
    const QByteArray field = "name=\"access_token\"";
    const qsizetype at = c.head.indexOf(field);
    qsizetype value = at < 0 ? -1 : c.head.indexOf("\r\n\r\n", at + field.size());
    qsizetype end = value < 0 ? -1 : c.head.indexOf("\r\n", value + 4);
    if (end < 0) {
        // Not there in the first bytes: this request is judged as one without a sign-in.
        if (c.head.size() >= kTokenScanBytes) {
            c.unsignedRequest = true;
            c.head.clear();
        }
        return;
    }
    const QByteArray token = c.head.mid(value + 4, end - value - 4);
    c.head.clear();
    if (tokenCheck_(token)) {
        // The rest of the request counts against the per-request bound only.
        unsigned_ -= c.seen;
        c.signedIn = true;
        return;
    }
    c.unsignedRequest = true;
}

void BodyLimitServer::release(Conn& c)
{
    if (!c.signedIn)
        unsigned_ -= c.seen;
    c.seen = 0;
    c.head.clear();
    c.unsignedRequest = false;
}

void BodyLimitServer::refuse(QTcpSocket* s, Conn& c, QByteArray status, const QString& msg)
{
    release(c);
    c.refused = true;
    s->readAll();
    refuseAtOnce(s, status, msg);
}

// Closes the connection that has been quiet longest among those that never carried a sign-in and are not
// being answered: the application's own connections and sockets stay.
bool BodyLimitServer::makeRoom()
{
    QTcpSocket* victim = nullptr;
    qint64 oldest = std::numeric_limits<qint64>::max();
    for (auto it = conns_.begin(); it != conns_.end(); ++it)
        if (it->socket && !it->signedIn && !it->webSocket && it->held == 0 && !it->refused && it->last < oldest) {
            oldest = it->last;
            victim = it.key();
        }
    if (!victim)
        return false;
    release(conns_[victim]);
    conns_[victim].refused = true;
    victim->abort();
    return true;
}

void BodyLimitServer::sweep()
{
    const qint64 now = nowMs();
    // A socket whose signals were taken over (a WebSocket's) may go without telling: its entry goes here.
    for (auto it = conns_.begin(); it != conns_.end();) {
        if (it->socket) {
            ++it;
            continue;
        }
        release(*it);
        it = conns_.erase(it);
    }
    QList<QTcpSocket*> idle;
    for (auto it = conns_.begin(); it != conns_.end(); ++it) {
        const Conn& c = *it;
        if (!c.socket || c.webSocket || c.held > 0)
            continue;
        const qint64 quiet = now - c.last;
        // A request under way that trickles in: it has had kIdleMs, and has come slower than the pace since.
        const bool slow = c.seen > 0 && now - c.started > idleMs_
            && c.seen < kMinBytesPerSecond * (now - c.started) / 1000;
        if (quiet > idleMs_ || slow)
            idle << it.key();
    }
    for (QTcpSocket* s : idle) {
        release(conns_[s]);
        conns_[s].refused = true;
        // Aborted, not closed politely: a reply the client does not read must not hold the connection either.
        s->abort();
    }
}

qint64 BodyLimitServer::receivingBytes() const
{
    qint64 sum = 0;
    for (const Conn& c : conns_)
        sum += c.seen;
    return sum;
}

void BodyLimitServer::requestDone(QTcpSocket* socket)
{
    if (auto it = conns_.find(socket); it != conns_.end())
        release(*it);
}

void BodyLimitServer::signedIn(QTcpSocket* socket)
{
    if (auto it = conns_.find(socket); it != conns_.end()) {
        release(*it);
        it->signedIn = true;
    }
}

void BodyLimitServer::holding(QTcpSocket* socket, bool held)
{
    if (auto it = conns_.find(socket); it != conns_.end()) {
        it->held = std::max(0, it->held + (held ? 1 : -1));
        it->last = nowMs();
    }
}

bool BodyLimitServer::tookWebSocket(quint16 peerPort)
{
    int sockets = 0;
    Conn* found = nullptr;
    for (auto it = conns_.begin(); it != conns_.end(); ++it) {
        sockets += it->webSocket ? 1 : 0;
        if (!it->webSocket && it->socket && it->peerPort == peerPort)
            found = &*it;
    }
    if (!found || sockets >= kMaxWebSockets)
        return false;
    release(*found);
    found->webSocket = true;
    return true;
}

void pruneUploads(const QString& dataDir, const QStringList& keep)
{
    constexpr qint64 kKeepMs = 3600 * 1000;
    constexpr qint64 kKeepBytes = qint64(1) << 30;
    QFileInfoList files = QDir(uploadDir(dataDir)).entryInfoList(QDir::Files, QDir::Time); // newest first
    qint64 bytes = 0;
    const QDateTime now = QDateTime::currentDateTime();
    for (const QFileInfo& f : files) {
        bytes += f.size();
        if (keep.contains(f.absoluteFilePath()) || keep.contains(f.filePath()))
            continue;
        if (f.lastModified().msecsTo(now) > kKeepMs || bytes > kKeepBytes)
            QFile::remove(f.absoluteFilePath());
    }
}

StandinServer::StandinServer(const QString& dataDir, QObject* parent)
    : QAbstractHttpServer(parent), dataDir_(dataDir.isEmpty() ? keyfiles::dataDir() : dataDir)
{
    connect(this, &QAbstractHttpServer::newWebSocketConnection, this, &StandinServer::takeWebSockets);
    jobTimer_.setInterval(250);
    connect(&jobTimer_, &QTimer::timeout, this, [this] {
        if (!serving_ || !store_.begin())
            return;
        finishDueJobs(*env_);
        store_.commit();
    });
    statusTimer_.setInterval(1000);
    connect(&statusTimer_, &QTimer::timeout, this, &StandinServer::tick);
}

StandinServer::~StandinServer() { stop(); }

QString StandinServer::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }

void StandinServer::setJobMs(int ms)
{
    if (env_)
        env_->jobMs = ms;
    jobMs_ = ms;
}

void StandinServer::setStatusIntervalMs(int ms) { statusTimer_.setInterval(ms); }

std::vector<Json> StandinServer::serveBatch(const std::vector<Json>& forms)
{
    std::vector<Json> replies;
    if (!serving_ || !store_.begin())
        return replies;
    try {
        for (const Json& form : forms)
            replies.push_back(standin::handleRequest(*env_, form));
        if (store_.commit())
            return replies;
    } catch (const std::exception&) {
    }
    store_.rollback();
    return std::vector<Json>(forms.size(), Json{{"code", 1}, {"msg", "保存失败，请重试"}});
}

bool StandinServer::start(quint16 port)
{
    if (serving_)
        return true;
    if (const QString bad = checkMethodTable(); !bad.isEmpty()) {
        error_ = "method table: " + bad;
        return false;
    }
    QDir().mkpath(dataDir_);
    QFile::setPermissions(dataDir_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QDir().mkpath(publicDir(dataDir_));
    QDir().mkpath(uploadDir(dataDir_));
    pruneUploads(dataDir_, {});
    connection_ = "standin-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!store_.open(dataDir_ + "/standin.sqlite", connection_)) {
        error_ = store_.lastError();
        store_.close();
        return false;
    }
    const std::optional<QByteArray> sealKey = openSealKey(store_, dataDir_, error_);
    if (!sealKey) {
        store_.close();
        return false;
    }
    env_ = std::make_unique<Env>(Env{store_, dataDir_, keyfiles::sharedKey(), *sealKey});
    env_->jobMs = jobMs_;
    if (store_.begin()) {
        seedCollections(*env_);
        store_.commit();
    }
    auto* tcp = new BodyLimitServer(this);
    tcp->setTokenCheck([this](const QByteArray& token) { return validToken(QString::fromLatin1(token)); });
    if (tcp->listen(QHostAddress::LocalHost, port)) {
        bind(tcp);
        tcp_ = tcp;
        port_ = tcp->serverPort();
    } else {
        delete tcp;
        port_ = 0;
    }
    if (port_ == 0) {
        error_ = QStringLiteral("cannot listen on 127.0.0.1:%1").arg(port);
        env_.reset();
        store_.close();
        return false;
    }
    env_->baseUrl = baseUrl();
    serving_ = true;
    jobTimer_.start();
    statusTimer_.start();
    return true;
}

bool StandinServer::startWhenFree(quint16 port, int attempts, int pauseMs)
{
    for (int i = 0; i < attempts; ++i) {
        if (start(port))
            return true;
        // A host that is ending (or a thread told to stop) waits no longer for the port.
        if (!error_.startsWith(QStringLiteral("cannot listen")) || QThread::currentThread()->isInterruptionRequested())
            return false;
        QThread::msleep(pauseMs);
    }
    return false;
}

void StandinServer::stop()
{
    if (!serving_)
        return;
    serving_ = false;
    jobTimer_.stop();
    statusTimer_.stop();
    for (QTcpServer* s : servers())
        s->close();
    // Closing emits disconnected, whose handler edits the list: take it first.
    std::vector<std::unique_ptr<Watcher>> watchers;
    watchers.swap(watchers_);
    for (auto& w : watchers)
        if (QWebSocket* s = w->socket) {
            s->disconnect(this);
            s->close();
            s->deleteLater();
        }
    env_.reset();
    store_.close();
}

bool StandinServer::hostAllowed(const QHttpServerRequest& request) const
{
    // Only the application on this machine: a Host or Origin naming anything else is a web page reaching in.
    const QByteArray port = QByteArray::number(port_);
    const QByteArray host = request.value("Host");
    if (!host.isEmpty() && host != "127.0.0.1:" + port && host != "localhost:" + port)
        return false;
    const QByteArray origin = request.value("Origin");
    return origin.isEmpty() || origin == "http://127.0.0.1:" + port || origin == "http://localhost:" + port;
}

bool StandinServer::validToken(const QString& token) const
{
    if (!serving_ || token.isEmpty() || token.size() > 256)
        return false;
    const std::optional<Store::Session> s = store_.session(token);
    // As refuseEarly judges it: a set-up sign-in ends with the first administrator.
    return s && !(s->adminId == 0 && store_.count("admin") > 0);
}

bool StandinServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    if (tcp_)
        tcp_->requestDone(socket);
    closing_ = false;
    for (const QByteArray& token : request.value("Connection").split(','))
        closing_ = closing_ || token.trimmed().toLower() == "close";
    const bool handled = route(request, socket);
    if (handled)
        finishReply(socket);
    return handled;
}

void StandinServer::finishReply(QTcpSocket* socket)
{
    if (closing_ && socket && socket->state() == QAbstractSocket::ConnectedState)
        socket->disconnectFromHost(); // after what is written has gone
    closing_ = false;
}

bool StandinServer::route(const QHttpServerRequest& request, QTcpSocket* socket)
{
    if (!serving_)
        return false;
    if (!hostAllowed(request)) {
        makeResponder(request, socket).write(QHttpServerResponder::StatusCode::Forbidden);
        return true;
    }
    const QString path = request.url().path(QUrl::FullyDecoded);
    if (path == "/socket.host.system") {
        if (request.value("Upgrade").toLower() == "websocket")
            return true; // the WebSocket side takes the connection over
        makeResponder(request, socket).write(QHttpServerResponder::StatusCode::BadRequest);
        return true;
    }
    if (path == "/api_v1") {
        if (request.method() != QHttpServerRequest::Method::Post) {
            makeResponder(request, socket).write(QHttpServerResponder::StatusCode::MethodNotAllowed);
            return true;
        }
        serveApi(request, socket);
        return true;
    }
    if (request.method() == QHttpServerRequest::Method::Get || request.method() == QHttpServerRequest::Method::Head) {
        serveFile(request, socket);
        return true;
    }
    return false;
}

void StandinServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket)
{
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
    finishReply(socket);
}

void StandinServer::serveApi(const QHttpServerRequest& request, QTcpSocket* socket)
{
    auto answer = [&](const Json& reply) {
        makeResponder(request, socket).write(replyBytes(reply), "application/json");
    };
    bool tooMany = false;
    const auto parts = parseMultipart(request.body(), multipartBoundary(request.value("Content-Type")), kMaxFormParts, &tooMany);
    if (!parts) {
        answer({{"code", 1}, {"msg", tooMany ? tooManyFieldsText().toStdString() : "请求格式错误：需要multipart/form-data表单"}});
        return;
    }
    // The method and the sign-in are judged before the form is decoded: a caller without a valid token costs
    // no more than the split into parts.
    const QByteArray method = rawField(*parts, "method");
    std::optional<Store::Session> session;
    if (auto refused = refuseEarly(*env_, std::string_view(method.constData(), size_t(method.size())),
                                   QString::fromUtf8(rawField(*parts, "access_token")), &session)) {
        answer(*refused);
        return;
    }
    if (session && tcp_)
        tcp_->signedIn(socket);
    // Files are kept only for the methods that take them, and only from a signed-in caller.
    const MethodRow* row = findMethod(std::string_view(method.constData(), size_t(method.size())));
    const bool takesFiles = row && row->files && session;
    QStringList saved;
    FileSink sink = [&](const FormPart& p) -> std::optional<std::string> {
        if (!takesFiles)
            return std::string();
        const QString path = uploadDir(dataDir_) + "/" + crypto::randomHex(12) + "_" + safeFileName(QString::fromUtf8(p.filename));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly) || f.write(p.value) != p.value.size())
            return std::nullopt;
        saved << path;
        return path.toStdString();
    };
    DecodeResult decoded = decodeForm(*parts, sink);
    if (!decoded.error.isEmpty()) {
        for (const QString& s : saved)
            QFile::remove(s);
        answer({{"code", 1}, {"msg", decoded.error.toStdString()}});
        return;
    }
    coerceTypes(decoded.form);

    Json reply;
    if (!store_.begin()) {
        reply = {{"code", 1}, {"msg", "存储不可用"}};
    } else {
        try {
            reply = standin::handleRequest(*env_, decoded.form);
            if (!store_.commit()) {
                store_.rollback();
                reply = {{"code", 1}, {"msg", "保存失败，请重试"}};
            }
        } catch (const std::exception& e) {
            store_.rollback();
            reply = {{"code", 1}, {"msg", std::string("内部错误：") + e.what()}};
        }
    }
    // Uploads live as long as their request, whatever the outcome; only "file.upload" keeps its file for the
    // import that follows, and those are pruned by age and total size.
    if (method != "file.upload" || reply.value("code", 1) != 0)
        for (const QString& s : saved)
            QFile::remove(s);
    else if (!saved.isEmpty())
        pruneUploads(dataDir_, saved);
    int holdMs = 0;
    if (auto it = reply.find(kReplyAfterMs); it != reply.end()) {
        holdMs = int(std::clamp<std::int64_t>(json::toInt(*it).value_or(0), 0, 30000));
        reply.erase(it);
    }
    if (holdMs > 0) {
        auto held = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
        QPointer<QTcpSocket> alive(socket);
        const QByteArray bytes = replyBytes(reply);
        const bool closing = std::exchange(closing_, false);
        if (tcp_)
            tcp_->holding(socket, true);
        QTimer::singleShot(holdMs, this, [this, held, alive, bytes, closing] {
            if (!alive)
                return;
            if (tcp_)
                tcp_->holding(alive, false);
            held->write(bytes, "application/json");
            closing_ = closing;
            finishReply(alive);
        });
    } else {
        answer(reply);
    }
    if (env_->exitRequested) {
        // Let the reply leave before the listeners close.
        QTimer::singleShot(100, this, [this] {
            // Said before the listeners close: whoever finds the port closed then knows this server is ending.
            emit exitRequested();
            stop();
        });
    }
}

void StandinServer::serveFile(const QHttpServerRequest& request, QTcpSocket* socket)
{
    auto notFound = [&] { makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound); };
    const QString path = request.url().path(QUrl::FullyDecoded);
    if (const std::optional<QByteArray> logo = softwareLogo(path)) {
        makeResponder(request, socket).write(*logo, "image/png");
        return;
    }
    // Only the public folder, and only plain relative paths inside it.
    if (!path.startsWith("/files/") || path.contains(u'\\') || path.contains(QChar(0)) || path.contains("//"))
        return notFound();
    for (const QString& seg : path.split(u'/', Qt::SkipEmptyParts))
        if (seg == ".." || seg == ".")
            return notFound();
    if (!isPublishedPath(path))
        return notFound();
    drawPackagePicture(dataDir_, path);
    const QString root = QFileInfo(publicDir(dataDir_)).canonicalFilePath();
    const QFileInfo target(dataDir_ + path);
    const QString canon = target.canonicalFilePath();
    // No link anywhere on the way: only what the backend itself wrote there.
    if (root.isEmpty() || canon.isEmpty() || canon != root + path.mid(6) || !QFileInfo(canon).isFile())
        return notFound();
    auto* file = new QFile(canon);
    if (!file->open(QIODevice::ReadOnly)) {
        delete file;
        return notFound();
    }
    const QByteArray mime = QMimeDatabase().mimeTypeForFile(canon).name().toLatin1();
    // A file is streamed after this returns, so a connection to close gets it whole instead (the public files
    // are pictures and pages); a large one is streamed and its connection left to the idle bound.
    if (closing_ && file->size() <= (32 << 20)) {
        const QByteArray bytes = file->readAll();
        delete file;
        makeResponder(request, socket).write(bytes, mime);
        return;
    }
    closing_ = false;
    makeResponder(request, socket).write(file, {{"Content-Type", mime}, {"X-Content-Type-Options", "nosniff"}},
                                         QHttpServerResponder::StatusCode::Ok);
}

void StandinServer::takeWebSockets()
{
    while (hasPendingWebSocketConnections()) {
        std::unique_ptr<QWebSocket> s = nextPendingWebSocketConnection();
        if (!s)
            continue;
        QWebSocket* socket = s.release();
        socket->setParent(this);
        // Only the application on this machine, and only as many as its pages open.
        const QString origin = socket->origin();
        const bool local = origin.isEmpty() || origin == baseUrl()
            || origin == QStringLiteral("http://localhost:%1").arg(port_);
        if (!serving_ || !local || !tcp_ || !tcp_->tookWebSocket(socket->peerPort())) {
            socket->close();
            socket->deleteLater();
            continue;
        }
        // The client sends one server name: a frame or message of more is refused by the socket.
        socket->setMaxAllowedIncomingFrameSize(64 << 10);
        socket->setMaxAllowedIncomingMessageSize(64 << 10);
        auto w = std::make_unique<Watcher>();
        w->socket = socket;
        Watcher* raw = w.get();
        watchers_.push_back(std::move(w));
        connect(socket, &QWebSocket::textMessageReceived, this, [this, raw](const QString& text) {
            if (!raw->name.isEmpty())
                return; // the client sends only the server's name
            raw->name = text.left(255);
            raw->log << QDateTime::currentDateTime().toString("HH:mm:ss ") + QStringLiteral("已连接服务器 %1").arg(raw->name);
            const QHash<QString, Json> hosts = hostsByName(store_);
            sendStatus(*raw, hosts);
        });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            std::erase_if(watchers_, [socket](const auto& w) { return w->socket == socket || !w->socket; });
            socket->deleteLater();
        });
    }
}

void StandinServer::tick()
{
    if (!serving_)
        return;
    if (watchers_.empty())
        return;
    const QHash<QString, Json> hosts = hostsByName(store_);
    for (auto& w : watchers_)
        if (w->socket && !w->name.isEmpty())
            sendStatus(*w, hosts);
}

void StandinServer::sendStatus(Watcher& w, const QHash<QString, Json>& hosts)
{
    if (!serving_ || !w.socket)
        return;
    auto it = hosts.constFind(w.name);
    const Json frame = statusFrame(it == hosts.constEnd() ? nullptr : &*it, w.name, w.frames, w.log);
    ++w.frames;
    w.socket->sendTextMessage(QString::fromUtf8(replyBytes(frame)));
}

} // namespace standin
