// The backend as a library: start() returns at once and serves on a thread of its own, with its own event
// loop, so the host's UI thread never waits for it. Storage that cannot be opened (a damaged database or seal
// key) makes start() throw, with the reason in words for the user, before any thread is started.
#include "StandinServer.h"

#include "core/KeyFiles.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

std::mutex startLock;
QThread* serverThread = nullptr;

void runServer()
{
    standin::StandinServer server;
    if (!server.startWhenFree(keyfiles::backendPort())) {
        std::fprintf(stderr, "corvisk: %s\n", server.lastError().toLocal8Bit().constData());
        return;
    }
    QEventLoop loop;
    QObject::connect(&server, &standin::StandinServer::exitRequested, &loop, &QEventLoop::quit);
    QObject::connect(QThread::currentThread(), &QThread::finished, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

extern "C" __attribute__((visibility("default"))) void start()
{
    std::lock_guard guard(startLock);
    if (serverThread && serverThread->isRunning())
        return; // already serving
    if (!QCoreApplication::instance()) {
        // A host without Qt: give the backend its own application object on its own thread.
        std::thread([] {
            static int argc = 1;
            static char name[] = "corvisk";
            static char* argv[] = {name, nullptr};
            QCoreApplication app(argc, argv);
            runServer();
        }).detach();
        return;
    }
    // Only what a start opens first, and at once: a port still held by an earlier backend is waited for on the
    // server's thread.
    if (const QString refused = standin::checkStorage(keyfiles::dataDir()); !refused.isEmpty()) {
        std::fprintf(stderr, "corvisk: %s\n", refused.toLocal8Bit().constData());
        throw std::runtime_error(refused.toStdString());
    }
    delete serverThread;
    serverThread = QThread::create(runServer);
    serverThread->setObjectName("corvisk");
    serverThread->start();
}
