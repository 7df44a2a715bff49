/*
 * Keeps one WebSocket to the backend's status endpoint alive for a server and passes its text
 * frames on as signals. start() connects at once and joins a periodic check, and check()
 * reconnects whenever the stream has ended, so a failed connection needs no retry code of its own.
 * Each connection takes a new generation_ number, and handlers that carry an older one do nothing.
 * dispose() is final: start(), update() and check() return early afterwards.
 */
#include "servers/ServerStatusSocket.h"

#include "core/AppGlobals.h"

#include "servers/SharedTick.h"


namespace {
constexpr int kCheckMs = 1000;
constexpr int kCloseGraceMs = 2000; // a closing socket that never answers the close frame is dropped after this

// One timer checks every card's socket: a list of hundreds of cards would otherwise run hundreds of timers.
SharedTick<ServerStatusSocket>& checkClock()
{
    static SharedTick<ServerStatusSocket> clock(kCheckMs, [](ServerStatusSocket* s) { s->check(); });
    return clock;
}

} // namespace

ServerStatusSocket::ServerStatusSocket(QObject* parent)
    : QObject(parent)
{
}

ServerStatusSocket::~ServerStatusSocket()
{
    disposed_ = true;
    checkClock().remove(this);
    if (socket_) {
        netservices::WebChannel* s = socket_;
        socket_ = nullptr;
        // Cut off before closing, so that signals raised by the close cannot reach this
        // half-destroyed object.
        s->disconnect(this);
        s->closeCleanly();
        delete s;
    }
}

QString ServerStatusSocket::connectionKey(const Json& server)
{
    return qtextOf(server, "name") + qtextOf(server, "port") + qtextOf(server, "password");
}

QUrl ServerStatusSocket::endpoint()
{
    const QUrl base(AppGlobals::backendBaseUrl.isEmpty() ? QStringLiteral("http://127.0.0.1:16898")
                                                         : AppGlobals::backendBaseUrl);
    QUrl url;
    url.setScheme(QStringLiteral("ws"));
    url.setHost(base.host().isEmpty() ? QStringLiteral("127.0.0.1") : base.host());
    // A base URL with port 8080 keeps 8080; one without a port gets 16898.
    url.setPort(base.port(16898));
    url.setPath(QStringLiteral("/socket.host.system"));
    return url;
}

void ServerStatusSocket::start(const Json& server)
{
    if (disposed_)
        return;
    key_ = connectionKey(server);
    name_ = qtextOf(server, "name");
    connectNow();
    if (ownTimer_)
        ownTimer_->start();
    else
        checkClock().add(this);
    checking_ = true;
}

void ServerStatusSocket::setCheckInterval(int ms)
{
    // The default interval goes back to the shared clock; any other gets a timer of its own.
    // Before start(), checking_ is false and neither runs yet.
    if (ms == kCheckMs) {
        ownTimer_.reset();
        if (checking_)
            checkClock().add(this);
        return;
    }
    checkClock().remove(this);
    if (!ownTimer_) {
        ownTimer_ = std::make_unique<QTimer>();
        connect(ownTimer_.get(), &QTimer::timeout, this, &ServerStatusSocket::check);
    }
    ownTimer_->setInterval(ms);
    if (checking_)
        ownTimer_->start();
}

// Channels still closing count too: the QPointers in made_ turn null once a channel is deleted.
int ServerStatusSocket::liveSockets() const
{
    int n = 0;
    for (const QPointer<netservices::WebChannel>& s : made_)
        n += s ? 1 : 0;
    return n;
}

// Does not reconnect itself: close() clears streamOpen_, so the next check() connects with the new
// name_.
bool ServerStatusSocket::update(const Json& server)
{
    const QString next = connectionKey(server);
    if (disposed_ || next == key_)
        return false;
    key_ = next;
    name_ = qtextOf(server, "name");
    close();
    return true;
}

void ServerStatusSocket::check()
{
    if (disposed_)
        return;
    if (!streamOpen_ || !socket_ || socket_->state() == netservices::WebChannel::State::Unconnected)
        connectNow();
}

void ServerStatusSocket::close()
{
    // Captured here: a tick while this socket closes opens a new one, which nothing below may touch.
    ++generation_;
    const bool wasOpen = streamOpen_;
    streamOpen_ = false;
    if (netservices::WebChannel* s = socket_) {
        socket_ = nullptr;
        release(s, false);
    }
    if (wasOpen)
        emit streamEnded();
}

void ServerStatusSocket::dispose()
{
    checking_ = false;
    checkClock().remove(this);
    ownTimer_.reset();
    close();
    disposed_ = true;
}

// The caller clears socket_ first. Without a finished handshake there is no close to wait for, so
// such a channel is aborted even when abort is false.
void ServerStatusSocket::release(netservices::WebChannel* s, bool abort)
{
    s->disconnect(this);
    if (abort || s->state() != netservices::WebChannel::State::Connected) {
        s->abort();
        s->deleteLater();
        return;
    }
    // A clean close: the socket goes once the backend has answered, or after the grace time.
    connect(s, &netservices::WebChannel::disconnected, s, &QObject::deleteLater);
    // With s as context, the timer is dropped if the channel is deleted before the grace time
    // ends.
    QTimer::singleShot(kCloseGraceMs, s, [s] {
        s->abort();
        s->deleteLater();
    });
    s->closeCleanly();
}

void ServerStatusSocket::connectNow()
{
    if (disposed_)
        return;
    if (netservices::WebChannel* old = socket_) {
        socket_ = nullptr;
        release(old, true);
    }
    const quint64 gen = ++generation_;
    ++attempts_;
    netservices::WebChannel* s = netservices::module().makeChannel(this);
    if (!s) {
        streamOpen_ = false; // no network module: the next check tries again
        return;
    }
    made_.removeAll(nullptr);
    made_.append(s);
    socket_ = s;
    // Set before the handshake finishes, so that check() does not replace a channel that is still
    // connecting.
    streamOpen_ = true;
    const QString name = name_;
    connect(s, &netservices::WebChannel::connected, this, [this, s, gen, name] {
        // The name is the first message sent, once the connection stands.
        if (gen == generation_)
            s->sendText(name);
    });
    connect(s, &netservices::WebChannel::textReceived, this, [this, gen](const QString& text) {
        if (gen == generation_)
            emit frameReceived(text);
    });
    connect(s, &netservices::WebChannel::failed, this, [this, s, gen] {
        if (gen != generation_)
            return;
        const QString why = s->errorString();
        // Cleared before the signals, so that a disconnected following this failure does not emit
        // streamEnded a second time. socket_ stays set until connectNow() aborts it.
        streamOpen_ = false;
        emit errorReported(why);
        emit streamEnded();
    });
    connect(s, &netservices::WebChannel::disconnected, this, [this, gen] {
        if (gen != generation_ || !streamOpen_)
            return;
        streamOpen_ = false;
        emit streamEnded();
    });
    s->open(endpoint());
}
