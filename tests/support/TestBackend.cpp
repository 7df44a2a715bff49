/*
 * Serves scripted replies over loopback HTTP and records the requests a test wants to inspect.
 * handleRequest parses and stores a request, then takes its answer from the handler, else the
 * method's script, else the defaults, else a plain Answer. respond writes it at once, or the
 * responder waits in pending_, which owns it until its delay has passed or the backend goes.
 */
#include "support/TestBackend.h"

#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTimer>
#include <QWebSocket>

// An absent field and one sent empty both give an empty array; has() tells them apart.
QByteArray TestBackend::Request::field(const QByteArray& name) const
{
    const FormPart* p = part(name);
    return p ? p->value : QByteArray();
}

QList<QByteArray> TestBackend::Request::values(const QByteArray& name) const
{
    QList<QByteArray> out;
    for (const auto& p : parts)
        if (p.name == name)
            out.append(p.value);
    return out;
}

bool TestBackend::Request::has(const QByteArray& name) const { return part(name) != nullptr; }

QList<QByteArray> TestBackend::Request::names() const
{
    QList<QByteArray> out;
    for (const auto& p : parts)
        out.append(p.name);
    return out;
}

// The pointer leads into parts, so it holds only while that list is unchanged. For a repeated name
// the first part wins; values() gives them all.
const FormPart* TestBackend::Request::part(const QByteArray& name) const
{
    for (const auto& p : parts)
        if (p.name == name)
            return &p;
    return nullptr;
}

TestBackend::Answer TestBackend::json(const Json& reply, int delayMs)
{
    Answer a;
    a.body = QByteArray::fromStdString(json::dump(reply));
    a.delayMs = delayMs;
    return a;
}

TestBackend::Answer TestBackend::raw(QByteArray body, QByteArray contentType, int status)
{
    Answer a;
    a.body = std::move(body);
    a.contentType = std::move(contentType);
    a.status = status;
    return a;
}

TestBackend::TestBackend(QObject* parent) : QAbstractHttpServer(parent)
{
    // Port 0 lets the system pick a free port, so test processes running in parallel do not
    // collide.
    port_ = listen(QHostAddress::LocalHost, 0);
    connect(this, &QAbstractHttpServer::newWebSocketConnection, this, [this] {
        // release() passes ownership to sockets, and the destructor deletes what is in that list.
        while (hasPendingWebSocketConnections())
            sockets.append(nextPendingWebSocketConnection().release());
    });
    resetScript();
}

TestBackend::~TestBackend()
{
    qDeleteAll(sockets);
}

QString TestBackend::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }

// Recorded requests, the handler and the WebSocket paths stay as they are.
void TestBackend::resetScript()
{
    script_.clear();
    defaults_.clear();
    defaults_["api.init"] = json(Json{{"code", 0}, {"msg", "ok"}, {"config", {{"site_url", "http://maker.example"}}}});
}

void TestBackend::script(const QByteArray& method, Answer answer) { script_[method].push_back(std::move(answer)); }

// One entry per recorded request, empty where no "method" was sent, so the indices match those of
// requests.
QList<QByteArray> TestBackend::methods() const
{
    QList<QByteArray> out;
    for (const auto& r : requests)
        out.append(r.method());
    return out;
}

int TestBackend::count(const QByteArray& method) const { return int(methods().count(method)); }

bool TestBackend::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    const QString path = request.url().path();
    if (webSocketPaths.contains(path))
        return true; // hand the upgrade over to the WebSocket side

    Request rec;
    rec.path = path;
    rec.contentType = request.value("Content-Type");
    rec.body = request.body();
    // A body that does not parse leaves parts empty and formOk false; the request is still
    // recorded and answered, under an empty method name.
    if (auto parts = parseMultipart(rec.body, multipartBoundary(rec.contentType))) {
        rec.parts = *parts;
        rec.formOk = true;
    }
    // Stored before the signal and the handler, so both already find this request in the list.
    requests.append(rec);
    emit requestReceived();

    Answer a;
    std::optional<Answer> custom = handler ? handler(rec) : std::nullopt;
    if (custom) {
        a = *custom;
    } else if (auto it = script_.find(rec.method()); it != script_.end() && !it->empty()) {
        // Copied before the pop. The last answer is not popped: a script of A, B replies A, B, B.
        a = it->front();
        if (it->size() > 1)
            it->pop_front();
    } else if (auto d = defaults_.find(rec.method()); d != defaults_.end()) {
        a = *d;
    }
    auto responder = std::make_unique<QHttpServerResponder>(makeResponder(request, socket));
    if (a.never) {
        pending_.push_back(std::move(responder));
    } else if (a.delayMs > 0) {
        // The heap object keeps its address when pending_ grows, so the pointer still identifies
        // it when the timer fires.
        QHttpServerResponder* raw = responder.get();
        pending_.push_back(std::move(responder));
        QTimer::singleShot(a.delayMs, this, [this, raw, a] {
            for (auto it = pending_.begin(); it != pending_.end(); ++it) {
                if (it->get() == raw) {
                    respond(*raw, a);
                    pending_.erase(it);
                    // Erasing invalidates the iterator, so the loop must end here.
                    break;
                }
            }
        });
    } else {
        respond(*responder, a);
    }
    return true;
}

void TestBackend::respond(QHttpServerResponder& r, const Answer& a)
{
    r.write(a.body, a.contentType, QHttpServerResponder::StatusCode(a.status));
}

void TestBackend::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket)
{
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}
