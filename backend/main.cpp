// The backend as a program: the fallback when the library cannot be loaded.
#include "StandinServer.h"

#include "core/KeyFiles.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    app.setApplicationName("tarnvoxel");
    standin::StandinServer server;
    if (!server.startWhenFree(keyfiles::backendPort())) {
        std::fprintf(stderr, "tarnvoxel backend: %s\n", server.lastError().toLocal8Bit().constData());
        return 1;
    }
    QObject::connect(&server, &standin::StandinServer::exitRequested, &app, &QCoreApplication::quit);
    return app.exec();
}
