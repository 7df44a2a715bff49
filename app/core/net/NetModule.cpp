// The network module: everything that needs Qt Network, Qt WebSockets or OpenSSL, behind one table that the
// application loads at first use.
#include "core/Crypto.h"
#include "core/NetServices.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>
#include <QWebSocket>
#include <qcoro/qcoronetworkreply.h>

#include <memory>
#include <vector>

namespace netservices {
namespace {

// The body as it arrives: read in chunks as they come (so no one large read on the UI thread), and refused
// once it passes the size bound.
struct Incoming {
    QByteArray bytes;
    qint64 maxBytes = 0;
    bool tooLarge = false;

    void take(QNetworkReply* reply)
    {
        if (tooLarge)
            return;
        const qint64 declared = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (declared > maxBytes || bytes.size() + reply->bytesAvailable() > maxBytes) {
            refuse(reply);
            return;
        }
        if (bytes.isEmpty() && declared > 0)
            bytes.reserve(qsizetype(declared));
        bytes += reply->readAll();
    }
    void refuse(QNetworkReply* reply)
    {
        tooLarge = true;
        bytes = QByteArray();
        // Not from inside the reply's own signal: aborting finishes the reply, and that resumes the caller.
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    }
};

// Each request has a manager of its own, so a slow request never waits for a free connection behind others.
// Managers are kept once their request is done: a fresh one starts a thread and a connection, and stopping that
// thread again blocks the caller for a good part of a millisecond on every request.
class NoCookieJar final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

constexpr std::size_t kIdleManagers = 4;

std::vector<QPointer<QNetworkAccessManager>>& idleManagers()
{
    static std::vector<QPointer<QNetworkAccessManager>> idle;
    return idle;
}

// Managers are kept only on the application's thread, owned by the application, so none outlives it.
bool keepsManagers()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

struct ManagerReturn {
    void operator()(QNetworkAccessManager* nam) const
    {
        auto& idle = idleManagers();
        if (keepsManagers() && nam->parent() == QCoreApplication::instance() && idle.size() < kIdleManagers)
            idle.emplace_back(nam);
        else
            delete nam;
    }
};
using Manager = std::unique_ptr<QNetworkAccessManager, ManagerReturn>;

Manager takeManager()
{
    auto& idle = idleManagers();
    while (keepsManagers() && !idle.empty()) {
        QPointer<QNetworkAccessManager> nam = idle.back();
        idle.pop_back();
        if (nam)
            return Manager(nam.data());
    }
    auto* nam = new QNetworkAccessManager(keepsManagers() ? QCoreApplication::instance() : nullptr);
    nam->setProxy(QNetworkProxy::NoProxy);
    nam->setTransferTimeout(0);
    nam->setCookieJar(new NoCookieJar(nam)); // nothing a reply sets is sent with later requests
    return Manager(nam);
}

QCoro::Task<PostOutcome> post(QUrl url, QByteArray contentType, QIODevice* body, qint64 maxBytes)
{
    Manager nam = takeManager();
    QNetworkRequest req(url);
    req.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    req.setHeader(QNetworkRequest::ContentLengthHeader, body->size());
    req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // A redirect is not followed: it would turn the POST into a GET elsewhere. A 3xx fails like any non-2xx.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    req.setTransferTimeout(0);
    Incoming in;
    in.maxBytes = maxBytes;
    std::unique_ptr<QNetworkReply> reply(nam->post(req, body));
    QNetworkReply* raw = reply.get();
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [&in, raw] { in.take(raw); });
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [&in, raw] { in.take(raw); });
    co_await qCoro(raw).waitForFinished();
    in.take(raw);

    PostOutcome out;
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.errored = reply->error() != QNetworkReply::NoError;
    out.canceled = reply->error() == QNetworkReply::OperationCanceledError;
    out.tooLarge = in.tooLarge;
    out.declaredJson =
        reply->header(QNetworkRequest::ContentTypeHeader).toString().contains(u"json", Qt::CaseInsensitive);
    reply.reset();
    out.body = std::move(in.bytes);
    co_return out;
}

class SocketChannel final : public WebChannel {
public:
    static constexpr quint64 kMaxMessageBytes = quint64(16) << 20;

    explicit SocketChannel(QObject* parent)
        : WebChannel(parent)
        , socket_(new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this))
    {
        // Qt lets one message grow to 2 GB before it is handed over; the status card reads at most a megabyte of
        // a frame, so a message past this closes the socket instead (the card reopens it).
        socket_->setMaxAllowedIncomingMessageSize(kMaxMessageBytes);
        socket_->setMaxAllowedIncomingFrameSize(kMaxMessageBytes);
        connect(socket_, &QWebSocket::connected, this, &WebChannel::connected);
        connect(socket_, &QWebSocket::textMessageReceived, this, &WebChannel::textReceived);
        connect(socket_, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
                [this](QAbstractSocket::SocketError) { emit failed(); });
        connect(socket_, &QWebSocket::disconnected, this, &WebChannel::disconnected);
    }

    void open(const QUrl& url) override { socket_->open(url); }
    void sendText(const QString& text) override { socket_->sendTextMessage(text); }
    void closeCleanly() override { socket_->close(); }
    void abort() override { socket_->abort(); }
    State state() const override
    {
        switch (socket_->state()) {
        case QAbstractSocket::ConnectedState: return State::Connected;
        case QAbstractSocket::ClosingState: return State::Closing;
        case QAbstractSocket::UnconnectedState: return State::Unconnected;
        default: return State::Connecting;
        }
    }
    QString errorString() const override { return socket_->errorString(); }
    QUrl requestUrl() const override { return socket_->requestUrl(); }

private:
    QWebSocket* socket_;
};

WebChannel* makeChannel(QObject* parent) { return new SocketChannel(parent); }

// One manager for every image, following only redirects that stay as safe.
QNetworkAccessManager* imageManager()
{
    static QPointer<QNetworkAccessManager> nam;
    if (!nam) {
        nam = new QNetworkAccessManager(QCoreApplication::instance());
        nam->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    }
    return nam;
}

void fetch(QUrl url, qint64 maxBytes, int timeoutMs, QObject* context, FetchDone done)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    QNetworkReply* reply = imageManager()->get(request);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, maxBytes](qint64 received, qint64 total) {
        if (received > maxBytes || total > maxBytes)
            reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [reply, maxBytes, context = QPointer<QObject>(context), done = std::move(done)] {
                         reply->deleteLater();
                         if (!context || !done)
                             return;
                         if (reply->error() != QNetworkReply::NoError)
                             done(std::nullopt);
                         else
                             done(reply->read(maxBytes));
                     });
}

const Module kModule{post,
                     makeChannel,
                     fetch,
                     crypto::randomBytes,
                     crypto::aesCbcDecrypt,
                     crypto::aesCbcEncrypt,
                     crypto::aesGcmSeal,
                     crypto::aesGcmOpen};

} // namespace
} // namespace netservices

extern "C" Q_DECL_EXPORT const netservices::Module* tarnvoxel_net_module()
{
    return &netservices::kModule;
}
