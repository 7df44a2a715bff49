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
#include <QPromise>
#include <QThread>
#include <QWebSocket>
#include <qcoro/qcorofuture.h>

#include <memory>
#include <mutex>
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

// Requests are made and received on a thread of their own: a body of many megabytes comes in there chunk by
// chunk, and the caller's thread only gets the whole outcome.
// Each request has a manager of its own, so a slow request never waits for a free connection behind others.
// Managers are kept once their request is done: a fresh one starts a thread and a connection, and stopping that
// thread again takes a good part of a millisecond on every request.
class NoCookieJar final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

constexpr std::size_t kIdleManagers = 4;

// The network thread and the object its managers and replies belong to; both end with the application.
struct NetThread {
    QThread thread;
    QObject* home = nullptr; // lives on the thread; parent of every manager
    std::vector<QNetworkAccessManager*> idle;

    NetThread()
    {
        thread.setObjectName(QStringLiteral("tarnvoxel-http"));
        thread.start();
        home = new QObject;
        home->moveToThread(&thread);
    }
    void stop()
    {
        // Managers and replies go on their own thread; requests still out end as lost connections.
        QMetaObject::invokeMethod(home, [this] {
            idle.clear();
            delete std::exchange(home, nullptr);
        }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
};

NetThread*& netThreadSlot()
{
    static NetThread* t = nullptr;
    return t;
}

void stopNetThread()
{
    if (NetThread* t = std::exchange(netThreadSlot(), nullptr)) {
        t->stop();
        delete t;
    }
}

// Started at the first request, stopped when the application object goes.
NetThread* netThread()
{
    static std::mutex m;
    const std::lock_guard lock(m);
    NetThread*& t = netThreadSlot();
    if (!t && QCoreApplication::instance()) {
        t = new NetThread;
        qAddPostRoutine(stopNetThread);
    }
    return t;
}

// On the network thread.
QNetworkAccessManager* takeManager(NetThread* t)
{
    if (!t->idle.empty()) {
        QNetworkAccessManager* nam = t->idle.back();
        t->idle.pop_back();
        return nam;
    }
    auto* nam = new QNetworkAccessManager(t->home);
    nam->setProxy(QNetworkProxy::NoProxy);
    nam->setTransferTimeout(0);
    nam->setCookieJar(new NoCookieJar(nam)); // nothing a reply sets is sent with later requests
    return nam;
}

void returnManager(NetThread* t, QNetworkAccessManager* nam)
{
    if (t->home && t->idle.size() < kIdleManagers)
        t->idle.push_back(nam);
    else
        nam->deleteLater();
}

// One request on the network thread. The outcome is handed over when the reply finishes; a request dropped
// unfinished (the application ends) hands over a lost connection.
struct Exchange {
    QPromise<std::shared_ptr<PostOutcome>> promise;
    Incoming in;
    bool handed = false;

    void hand(PostOutcome out)
    {
        handed = true;
        promise.addResult(std::make_shared<PostOutcome>(std::move(out)));
        promise.finish();
    }
    ~Exchange()
    {
        if (!handed)
            hand(PostOutcome{});
    }
};

void startPost(NetThread* t, QNetworkRequest req, QIODevice* body, std::shared_ptr<Exchange> ex)
{
    QNetworkAccessManager* nam = takeManager(t);
    QNetworkReply* reply = nam->post(req, body);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [ex, reply] { ex->in.take(reply); });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [ex, reply] { ex->in.take(reply); });
    QObject::connect(reply, &QNetworkReply::finished, reply, [t, nam, ex, reply] {
        ex->in.take(reply);
        PostOutcome out;
        out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        out.errored = reply->error() != QNetworkReply::NoError;
        out.canceled = reply->error() == QNetworkReply::OperationCanceledError;
        out.tooLarge = ex->in.tooLarge;
        out.declaredJson =
            reply->header(QNetworkRequest::ContentTypeHeader).toString().contains(u"json", Qt::CaseInsensitive);
        out.body = std::move(ex->in.bytes);
        reply->deleteLater();
        returnManager(t, nam);
        ex->hand(std::move(out));
    });
}

QCoro::Task<PostOutcome> post(QUrl url, QByteArray contentType, QIODevice* body, qint64 maxBytes)
{
    NetThread* t = netThread();
    if (!t)
        co_return PostOutcome{};
    QNetworkRequest req(url);
    req.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    req.setHeader(QNetworkRequest::ContentLengthHeader, body->size());
    req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // A redirect is not followed: it would turn the POST into a GET elsewhere. A 3xx fails like any non-2xx.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    req.setTransferTimeout(0);
    auto ex = std::make_shared<Exchange>();
    ex->in.maxBytes = maxBytes;
    ex->promise.start();
    QFuture<std::shared_ptr<PostOutcome>> done = ex->promise.future();
    // The body is read on the network thread; the caller touches it again only once the outcome is in.
    QMetaObject::invokeMethod(t->home, [t, req, body, ex] { startPost(t, req, body, ex); }, Qt::QueuedConnection);
    ex.reset();
    std::shared_ptr<PostOutcome> out = co_await done;
    co_return std::move(*out);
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
