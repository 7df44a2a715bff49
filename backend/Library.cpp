// The backend as a library: start() returns at once and serves on a thread of its own, with its own event
// loop, so the host's UI thread never waits for it.
#include "StandinServer.h"

#include "core/KeyFiles.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <mutex>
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
    delete serverThread;
    serverThread = QThread::create(runServer);
    serverThread->setObjectName("corvisk");
    serverThread->start();
}
