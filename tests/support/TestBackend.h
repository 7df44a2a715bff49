#pragma once
// A scripted backend for tests: listens on an ephemeral loopback port, records every form it receives (fields
// in order, file parts included) and answers per method from a script.
#include "core/Json.h"

#include <FormParser.h>

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QHttpServerResponder;
class QWebSocket;

class TestBackend : public QAbstractHttpServer {
    Q_OBJECT
public:
    struct Request {
        QString path;
        QByteArray contentType;
        QByteArray body;
        QList<FormPart> parts;
        bool formOk = false;

        QByteArray method() const { return field("method"); }
        // First value of a field (text or file content); empty when absent.
        QByteArray field(const QByteArray& name) const;
        QList<QByteArray> values(const QByteArray& name) const;
        bool has(const QByteArray& name) const;
        // Field names in the order received.
        QList<QByteArray> names() const;
        const FormPart* part(const QByteArray& name) const;
    };

    struct Answer {
        int status = 200;
        QByteArray body = R"({"code":0,"msg":"ok"})";
        QByteArray contentType = "application/json";
        int delayMs = 0;
        bool never = false; // accept and never answer
    };

    static Answer json(const Json& reply, int delayMs = 0);
    static Answer raw(QByteArray body, QByteArray contentType, int status = 200);

    explicit TestBackend(QObject* parent = nullptr);
    ~TestBackend() override;

    quint16 port() const { return port_; }
    QString baseUrl() const;

    // Answers for a method, used in order; the last one stays for every later request of that method.
    void script(const QByteArray& method, Answer answer);
    void script(const QByteArray& method, const Json& reply) { script(method, json(reply)); }
    // Drops every script; "api.init" then answers with a small config by default.
    void resetScript();
    // A handler consulted before the script; nullopt falls through to it.
    std::function<std::optional<Answer>(const Request&)> handler;

    QList<Request> requests;
    QList<QByteArray> methods() const;
    int count(const QByteArray& method) const;

    // Paths served as WebSocket endpoints; accepted sockets are kept in sockets.
    QSet<QString> webSocketPaths;
    QList<QWebSocket*> sockets;

signals:
    void requestReceived();

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    void respond(QHttpServerResponder& r, const Answer& a);

    quint16 port_ = 0;
    QHash<QByteArray, std::deque<Answer>> script_;
    QHash<QByteArray, Answer> defaults_; // used while a method has no script of its own
    std::vector<std::unique_ptr<QHttpServerResponder>> pending_;
};
