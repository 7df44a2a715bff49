#pragma once
// The stand-in local backend: the RPC endpoint "/api_v1", the status socket "/socket.host.system" and the
// public files, on one loopback port, over SQLite in its data folder. Lives on one thread, which must run an
// event loop.
#include "Store.h"
#include "methods/MethodTable.h"

#include <QHash>

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWebSocket;

namespace standin {

// The uid that owns the other end of a loopback TCP connection: the socket bound to peer:peerPort and connected
// to local:localPort, found in /proc/net/tcp and tcp6. nullopt when no such socket is there; the process's own
// uid where the system keeps no such table (nothing to tell by).
std::optional<uint> loopbackPeerUid(const QHostAddress& peer, quint16 peerPort, const QHostAddress& local, quint16 localPort);

// One request's bytes are bounded as they arrive: a body over the bound is refused (413) and the connection
// closed before the HTTP server holds it whole. Connections are bounded too: in number, in the bytes requests
// without a sign-in hold together, and in time (an idle or trickling connection is closed).
class BodyLimitServer : public QTcpServer {
    Q_OBJECT
public:
    explicit BodyLimitServer(QObject* parent = nullptr);
    static constexpr qint64 kMaxBodyBytes = qint64(128) << 20;
    // Requests being received on connections that have not carried a sign-in, summed: a little more than one
    // request of the largest size, so the application's first upload on a new connection still fits.
    static constexpr qint64 kMaxUnsignedBytes = qint64(160) << 20;
    static constexpr int kMaxConnections = 256;
    // Each server card keeps a status socket of its own: room for a farm of 200 servers, within the connections.
    static constexpr int kMaxWebSockets = 224;
    // A request must keep arriving at this pace once it has taken kIdleMs.
    static constexpr qint64 kMinBytesPerSecond = 64 << 10;
    static constexpr int kIdleMs = 5000;
    // Tests lower them; one bound for every server of the process.
    static void setLimit(qint64 bytes) { limit_ = bytes; }
    static void setUnsignedLimit(qint64 bytes) { unsignedLimit_ = bytes; }
    // Tests shorten it: a connection with nothing moving for this long is closed.
    void setIdleMs(int ms);
    // Tests stand in for the owner lookup; an empty one restores loopbackPeerUid.
    using PeerUidLookup = std::function<std::optional<uint>(const QHostAddress&, quint16, const QHostAddress&, quint16)>;
    static void setPeerUidLookup(PeerUidLookup lookup);
    // Whether a request's access token is a valid sign-in: the budget of requests without one is judged by it
    // as soon as the token has arrived.
    void setTokenCheck(std::function<bool(const QByteArray&)> check) { tokenCheck_ = std::move(check); }
    // The first bytes of a request searched for its token: the application sends its text fields first.
    static constexpr qint64 kTokenScanBytes = 64 << 10;

    // A whole request has been read from socket: the next one starts from nothing.
    void requestDone(QTcpSocket* socket);
    // A request on socket carried a valid sign-in: what the connection sends later counts against the
    // per-request bound only.
    void signedIn(QTcpSocket* socket);
    // A reply to socket is held back: the connection is waiting on us, not idle.
    void holding(QTcpSocket* socket, bool held);
    // The connection from peerPort became a WebSocket: false when there are too many of them already.
    bool tookWebSocket(quint16 peerPort);
    int connections() const { return int(conns_.size()); }
    qint64 unsignedBytes() const { return unsigned_; }
    // Bytes of the requests being received, summed over the connections.
    qint64 receivingBytes() const;

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    struct Conn {
        QPointer<QTcpSocket> socket;
        quint16 peerPort = 0;
        qint64 seen = 0;    // bytes of the request being received
        qint64 started = 0; // when its first byte came
        qint64 last = 0;    // when a byte last went either way
        bool signedIn = false;
        // The request being received was searched for a token and carries no valid one.
        bool unsignedRequest = false;
        QByteArray head; // its first bytes, while its token is searched for
        bool webSocket = false;
        bool refused = false;
        int held = 0;
    };
    void received(QTcpSocket* s);
    void scanForToken(Conn& c, QTcpSocket* s, qint64 fresh);
    void release(Conn& c);
    void refuse(QTcpSocket* s, Conn& c, QByteArray status, const QString& msg);
    bool makeRoom();
    void sweep();

    static qint64 limit_;
    static qint64 unsignedLimit_;
    static PeerUidLookup peerUid_;
    std::function<bool(const QByteArray&)> tokenCheck_;
    QHash<QTcpSocket*, Conn> conns_;
    qint64 unsigned_ = 0;
    int idleMs_ = kIdleMs;
    QTimer sweep_;
};

// Removes the kept uploads of dataDir older than an hour, and the oldest past a gigabyte in all; keep stays.
void pruneUploads(const QString& dataDir, const QStringList& keep);

class StandinServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    // dataDir empty: keyfiles::dataDir().
    explicit StandinServer(const QString& dataDir = {}, QObject* parent = nullptr);
    ~StandinServer() override;

    // Opens the storage and listens on 127.0.0.1 only; port 0 picks a free one. False, with lastError(), when
    // the storage cannot be opened or the port is taken.
    bool start(quint16 port);
    // start(), retried for a few seconds while the port is still held (an earlier backend that was just asked to
    // end may not have let it go yet).
    bool startWhenFree(quint16 port, int attempts = 20, int pauseMs = 250);
    // Stops listening, closes the sockets and the storage. Everything stored stays.
    void stop();
    bool isServing() const { return serving_; }

    quint16 port() const { return port_; }
    QString baseUrl() const;
    QString dataDir() const { return dataDir_; }
    QString lastError() const { return error_; }

    // How long started tasks run, and the status frame period (tests shorten both).
    void setJobMs(int ms);
    void setStatusIntervalMs(int ms);
    // Serves the requests as one bulk write: one transaction for all of them, committed once at the end (a
    // failure rolls every one back). For seeding a large store fast; empty while not serving.
    std::vector<Json> serveBatch(const std::vector<Json>& forms);
    // The listener's connection bounds; null while not serving.
    BodyLimitServer* connections() const { return tcp_; }

signals:
    // "api.exit" was answered; serving has stopped.
    void exitRequested();

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    struct Watcher {
        QPointer<QWebSocket> socket;
        QString name;
        QStringList log;
        int frames = 0;
    };

    bool route(const QHttpServerRequest& request, QTcpSocket* socket);
    // After a reply: the connection ends when the request asked for it ("Connection: close").
    void finishReply(QTcpSocket* socket);
    void serveApi(const QHttpServerRequest& request, QTcpSocket* socket);
    void serveFile(const QHttpServerRequest& request, QTcpSocket* socket);
    bool hostAllowed(const QHttpServerRequest& request) const;
    bool validToken(const QString& token) const;
    void takeWebSockets();
    void sendStatus(Watcher& w, const QHash<QString, Json>& hosts);
    void tick();

    QString dataDir_;
    QString connection_;
    QPointer<BodyLimitServer> tcp_;
    bool closing_ = false; // the request being served asked for "Connection: close"
    Store store_;
    std::unique_ptr<Env> env_;
    QTimer jobTimer_;
    QTimer statusTimer_;
    std::vector<std::unique_ptr<Watcher>> watchers_;
    quint16 port_ = 0;
    int jobMs_ = 3000;
    bool serving_ = false;
    QString error_;
};

} // namespace standin
