#pragma once
// The stand-in local backend: the RPC endpoint "/api_v1", the status socket "/socket.host.system" and the
// public files, on one loopback port, over SQLite in its data folder. Lives on one thread, which must run an
// event loop.
#include "Store.h"
#include "methods/MethodTable.h"

#include <QHash>

#include <QAbstractHttpServer>
#include <QPointer>
#include <QTcpServer>
#include <QStringList>
#include <QTimer>
#include <memory>
#include <vector>

class QWebSocket;

namespace standin {

// One request's bytes are bounded as they arrive: a body over the bound is refused (413) and the connection
// closed before the HTTP server holds it whole.
class BodyLimitServer : public QTcpServer {
    Q_OBJECT
public:
    using QTcpServer::QTcpServer;
    static constexpr qint64 kMaxBodyBytes = qint64(128) << 20;
    // Tests lower it; one bound for every server of the process.
    static void setLimit(qint64 bytes) { limit_ = bytes; }
    // A whole request has been read from socket: the next one starts from nothing.
    static void requestDone(QTcpSocket* socket);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    static qint64 limit_;
};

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

    void serveApi(const QHttpServerRequest& request, QTcpSocket* socket);
    void serveFile(const QHttpServerRequest& request, QTcpSocket* socket);
    bool hostAllowed(const QHttpServerRequest& request) const;
    void takeWebSockets();
    void sendStatus(Watcher& w, const QHash<QString, Json>& hosts);
    void tick();

    QString dataDir_;
    QString connection_;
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
