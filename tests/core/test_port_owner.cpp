// Who listens on a loopback port: the start-up's question before anything is sent to the backend's port.
#include "core/PortOwner.h"

#include <QTcpServer>
#include <QtTest>
#include <unistd.h>
#include "support/TestMain.h"

class PortOwnerTest : public QObject {
    Q_OBJECT
private slots:
    void listenerIsFoundWhereItListens_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("loopback") << "127.0.0.1";
        QTest::newRow("every address") << "0.0.0.0";
        QTest::newRow("ipv6 loopback") << "::1";
        QTest::newRow("every ipv6 address") << "::";
    }
    void listenerIsFoundWhereItListens()
    {
        QFETCH(QString, address);
        // Tests beside this one listen on ports of their own, and one may take this port's number (in the other
        // address family, or once it is closed): then it is tried again on another port.
        for (int attempt = 0; attempt < 5; ++attempt) {
            QTcpServer server;
            if (!server.listen(QHostAddress(address), 0))
                QSKIP("this machine cannot listen there");
            const quint16 port = server.serverPort();
            QCOMPARE(portowner::listenerUid(port), std::optional<uint>(uint(::geteuid())));
            server.close();
            if (!portowner::listenerUid(port))
                return;
        }
        QFAIL("a closed listener is still found, on five ports");
    }
    // A connection to another port is not a listener on this one.
    void onlyListenersCount()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, server.serverPort());
        QVERIFY(client.waitForConnected(5000));
        QTRY_VERIFY(server.hasPendingConnections() || server.waitForNewConnection(100));
        const quint16 clientPort = client.localPort();
        QCOMPARE(portowner::listenerUid(clientPort), std::nullopt);
    }
};

TV_TEST_GUILESS_MAIN(PortOwnerTest)
#include "test_port_owner.moc"
