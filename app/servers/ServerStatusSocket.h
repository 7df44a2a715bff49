#pragma once
// The live link of one status card: a WebSocket to the backend's "/socket.host.system", opened for one server
// (its "name" is the first and only frame sent), checked every second and reopened when it has ended. Only the
// current socket's signals count: every (re)connect and close starts a new generation, and the socket of an older
// one is aborted and released before a new one opens, so a card never holds more than one.
#include "core/Json.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <memory>

#include "core/NetServices.h"

class ServerStatusSocket : public QObject {
    Q_OBJECT
public:
    explicit ServerStatusSocket(QObject* parent = nullptr);
    ~ServerStatusSocket() override;

    // "name" + port text + "password": the server a socket was opened for.
    static QString connectionKey(const Json& server);
    // ws://<backend host>:<backend port>/socket.host.system
    static QUrl endpoint();

    // Stores the key, connects and starts the 1-second check.
    void start(const Json& server);
    // A new record for the card: when its key differs, the socket is closed and the next check reconnects.
    // Answers whether it did.
    bool update(const Json& server);
    // The check: reconnects when the stream has ended or the socket is closed.
    void check();
    // Closes the current socket cleanly; its late signals are ignored.
    void close();
    // Stops the check and closes; nothing reconnects afterwards.
    void dispose();

    bool isStreamOpen() const { return streamOpen_; }
    bool isDisposed() const { return disposed_; }
    netservices::WebChannel* channel() const { return socket_; }
    quint64 generation() const { return generation_; }
    int connectAttempts() const { return attempts_; }
    const QString& key() const { return key_; }
    // Sockets this object has made that are not destroyed yet (the current one and any still closing).
    int liveSockets() const;
    // Every socket is checked by one shared 1-second clock; another interval gives this one a clock of its own.
    void setCheckInterval(int ms);

signals:
    void frameReceived(const QString& text);
    void errorReported(const QString& text);
    void streamEnded();

private:
    void connectNow();
    void release(netservices::WebChannel* socket, bool abort);

    QString key_;
    QString name_;
    QPointer<netservices::WebChannel> socket_;
    bool streamOpen_ = false;
    bool disposed_ = false;
    quint64 generation_ = 0;
    int attempts_ = 0;
    QList<QPointer<netservices::WebChannel>> made_;
    bool checking_ = false;
    std::unique_ptr<QTimer> ownTimer_;
};
