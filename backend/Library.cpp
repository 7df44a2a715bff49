// The backend as a library: start() returns at once and serves on a thread of its own, with its own event
// loop, so the host's UI thread never waits for it. Storage that cannot be opened (a damaged database or seal
// key) makes start() throw, with the reason in words for the user, before the server opens anything.
// whenServing() tells the host once the server listens (or could not), so its first request need not meet a
// closed port.
#include "StandinServer.h"

#include "core/KeyFiles.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace {

std::mutex startLock;
QThread* serverThread = nullptr;
// Set once the running server is asked to exit, before it closes its listeners: a start() from then on waits for
// its thread to end and starts anew, rather than taking it for a backend still serving.
std::atomic<bool> serverEnding = false;

using ServingCallback = void (*)(void* context, int listening);
enum class Serving { Starting, Listening, Failed };
std::mutex servingLock;
Serving serving = Serving::Starting;
std::vector<std::pair<ServingCallback, void*>> servingWaiters;

void setServing(Serving state)
{
    std::vector<std::pair<ServingCallback, void*>> waiters;
    {
        std::lock_guard guard(servingLock);
        serving = state;
        if (state != Serving::Starting)
            waiters.swap(servingWaiters);
    }
    // Outside the lock: a callback may ask again.
    for (const auto& [callback, context] : waiters)
        callback(context, state == Serving::Listening ? 1 : 0);
}

// start()'s word on the storage to the server's thread: go on, or end without opening anything.
class Verdict {
public:
    void give(bool go)
    {
        {
            std::lock_guard guard(lock_);
            go_ = go;
        }
        given_.notify_all();
    }
    bool wait()
    {
        std::unique_lock guard(lock_);
        given_.wait(guard, [this] { return go_.has_value(); });
        return *go_;
    }

private:
    std::mutex lock_;
    std::condition_variable given_;
    std::optional<bool> go_;
};

void runServer(const std::shared_ptr<Verdict>& storage)
{
    // Made while start() checks the storage: the HTTP server's TLS settings set up Qt's TLS support, which
    // takes about as long as the check.
    standin::StandinServer server;
    if (storage && !storage->wait())
        return;
    if (!server.startWhenFree(keyfiles::backendPort())) {
        std::fprintf(stderr, "corvisk: %s\n", server.lastError().toLocal8Bit().constData());
        setServing(Serving::Failed);
        return;
    }
    setServing(Serving::Listening);
    QEventLoop loop;
    QObject::connect(&server, &standin::StandinServer::exitRequested, &loop, [&loop] {
        serverEnding = true;
        loop.quit();
    });
    QObject::connect(QThread::currentThread(), &QThread::finished, &loop, &QEventLoop::quit);
    loop.exec();
    setServing(Serving::Starting); // not serving any more; a later start() says again
}

// At the host's end, before the libraries' statics go: a server thread still starting (making its server,
// seeding a demo world, waiting for a port) would go on using them after they are gone. Asked to stop, it ends
// once what it is doing is done (a demo seed takes a fraction of a second; a port is waited for no longer).
void stopAtHostEnd()
{
    std::lock_guard guard(startLock);
    if (!serverThread)
        return;
    serverThread->requestInterruption();
    serverThread->quit();
    serverThread->wait();
}

} // namespace

extern "C" __attribute__((visibility("default"))) void start()
{
    std::lock_guard guard(startLock);
    if (serverThread && serverThread->isRunning()) {
        if (!serverEnding)
            return; // already serving
        serverThread->wait(); // asked to exit and closing: it ends in a moment
    }
    serverEnding = false;
    setServing(Serving::Starting);
    if (!QCoreApplication::instance()) {
        // A host without Qt: give the backend its own application object on its own thread.
        std::thread([] {
            static int argc = 1;
            static char name[] = "corvisk";
            static char* argv[] = {name, nullptr};
            QCoreApplication app(argc, argv);
            runServer(nullptr);
        }).detach();
        return;
    }
    auto storage = std::make_shared<Verdict>();
    static bool stopsAtHostEnd = false;
    if (!std::exchange(stopsAtHostEnd, true))
        qAddPostRoutine(stopAtHostEnd);
    delete serverThread;
    serverThread = QThread::create(runServer, storage);
    serverThread->setObjectName("corvisk");
    serverThread->start();
    // Only what a start opens first, and at once: a port still held by an earlier backend is waited for on the
    // server's thread.
    if (const QString refused = standin::checkStorage(keyfiles::dataDir()); !refused.isEmpty()) {
        storage->give(false);
        serverThread->wait();
        std::fprintf(stderr, "corvisk: %s\n", refused.toLocal8Bit().constData());
        setServing(Serving::Failed);
        throw std::runtime_error(refused.toStdString());
    }
    storage->give(true);
}

// Calls done(context, 1) once the server started by start() listens, or done(context, 0) once it could not
// listen; at once when that is already known. The call comes from the server's thread or from the caller's.
extern "C" __attribute__((visibility("default"))) void whenServing(ServingCallback done, void* context)
{
    std::unique_lock guard(servingLock);
    if (serving == Serving::Starting) {
        servingWaiters.emplace_back(done, context);
        return;
    }
    const int listening = serving == Serving::Listening ? 1 : 0;
    guard.unlock();
    done(context, listening);
}
