#pragma once
// What an end-to-end program sets up before its application object: a home of its own and a free loopback
// port for the backend, so a run never touches the user's files or the real port 16898.
#include "core/AppGlobals.h"

#include <QDir>
#include <QHostAddress>
#include <QTcpServer>
#include <QTemporaryDir>

struct EndToEndEnv {
    QTemporaryDir home{QDir::tempPath() + "/tarnvoxel-e2e-XXXXXX"};

    EndToEndEnv()
    {
        qputenv("HOME", home.path().toLocal8Bit());
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_DATA_HOME");
        quint16 port = 0;
        {
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            port = probe.serverPort();
        }
        qputenv("TARNVOXEL_TEST_PORT", QByteArray::number(port));
        AppGlobals::reset(); // the program links the application library, whose globals were set before main
    }
};
