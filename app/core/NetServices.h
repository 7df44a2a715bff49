#pragma once
// What the network module gives the application: HTTP posts to the backend, WebSockets, web images, and the
// crypto primitives. The module carries Qt Network, Qt WebSockets and OpenSSL; it is loaded at its first use
// (after the first window has been drawn), not with the application, which needs none of them to start.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QIODevice;

namespace netservices {

// The raw result of one POST, before the transport reads meaning into it.
struct PostOutcome {
    int status = 0;            // HTTP status; 0 when no reply came
    bool errored = false;      // the network layer reported an error
    bool canceled = false;     // the request was aborted
    bool tooLarge = false;     // the body passed the bound and was dropped
    bool declaredJson = false; // the reply's content type names JSON
    QByteArray body;
};

// One WebSocket. Deleting it drops the connection at once.
class WebChannel : public QObject {
    Q_OBJECT
public:
    enum class State { Unconnected, Connecting, Connected, Closing };
    using QObject::QObject;

    virtual void open(const QUrl& url) = 0;
    virtual void sendText(const QString& text) = 0;
    // A clean close: "disconnected" follows once the peer has answered.
    virtual void closeCleanly() = 0;
    virtual void abort() = 0;
    virtual State state() const = 0;
    virtual QString errorString() const = 0;
    virtual QUrl requestUrl() const = 0;

signals:
    void connected();
    void textReceived(const QString& text);
    void failed();
    void disconnected();
};

// The bytes of a web resource, or nothing when it failed or passed the bound.
using FetchDone = std::function<void(std::optional<QByteArray>)>;

struct Module {
    // body must outlive the task. Bodies past maxBytes are dropped (tooLarge).
    QCoro::Task<PostOutcome> (*post)(QUrl url, QByteArray contentType, QIODevice* body, qint64 maxBytes);
    // A WebSocket owned by parent.
    WebChannel* (*makeChannel)(QObject* parent);
    // A GET; done runs on the calling thread, and not at all once context is gone.
    void (*fetch)(QUrl url, qint64 maxBytes, int timeoutMs, QObject* context, FetchDone done);

    QByteArray (*randomBytes)(int count);
    std::optional<QByteArray> (*aesCbcDecrypt)(const QByteArray& key, const QByteArray& iv, const QByteArray& data);
    std::optional<QByteArray> (*aesCbcEncrypt)(const QByteArray& key, const QByteArray& iv, const QByteArray& plain);
    std::optional<QByteArray> (*aesGcmSeal)(const QByteArray& key, const QByteArray& plain);
    std::optional<QByteArray> (*aesGcmOpen)(const QByteArray& key, const QByteArray& sealed);
};

// The module, loaded on the first call from any thread. When it cannot be loaded, every post fails as a lost
// connection, no channel is made, no image arrives and every cipher call fails (random bytes end the program,
// as they always did without a random source).
const Module& module();
// Whether the module has been loaded in this process.
bool isLoaded();

} // namespace netservices

// The module's entry point, "tarnvoxel_net_module", resolved by name.
using TarnvoxelNetModuleFn = const netservices::Module* (*)();
