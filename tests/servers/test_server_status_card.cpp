// The status card and its socket: frames become gauges, captions, logs and the panel warning (malformed frames
// included); the socket's first frame, reconnects, a close during a tick, one socket while the backend is down,
// and the card's log box and binding path.
#include "servers/ServerStatusCard.h"
#include "servers/ServerStatusSocket.h"
#include "servers/PanelAccountBindDialog.h"
#include "ui/FormTextField.h"
#include "support/PageFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTcpServer>
#include <QWebSocket>
#include <QElapsedTimer>
#include <QtTest>
#include "support/TestMain.h"

namespace {

// Builds a fresh server record for a card. The panel name and bt_status are parameters because
// they help decide whether an unbound account raises the warning. The other values come back in
// assertions: the name and port in the first fact line, cpu 4 in the CPU caption, and id 7 as the
// host_id of the bind request.
Json server(const char* panel = "bt", int btStatus = 1)
{
    return Json{{"id", 7},  {"name", "10.0.0.7"}, {"port", 22},      {"password", "p"},   {"cpu", 4},
                {"mem", 8}, {"os", "Debian 12"},  {"bt_status", btStatus}, {"panel_name", panel}};
}

// Takes Json values rather than doubles, so one row can pass 3 and another 3.1, and the memory
// caption still reads "1234/7890(MB)" without decimals. The card shows one divided by max as the
// load: 3 and 10 give 30.0%.
QString systemFrame(Json cpu, Json used, Json total, Json one, Json max, bool authed = true)
{
    Json f{{"system", {{"cpu", Json::array({cpu})},
                       {"mem", {{"memRealUsed", used}, {"memTotal", total}}},
                       {"load", {{"one", one}, {"max", max}}},
                       {"bt_authed", authed}}}};
    return QString::fromStdString(f.dump());
}

// Records what the backend's socket side receives, socket by socket.
struct SocketWatch {
    // The two lists run in parallel: received[i] holds the texts that sockets[i] delivered, in
    // order of arrival. A second entry therefore means the card connected a second time.
    QList<QWebSocket*> sockets;
    QList<QStringList> received;
    // Create the watch before the card, so that the path is registered and the first connection is
    // seen. The handlers hold this, so the watch must stay where it is while the backend can still
    // signal.
    explicit SocketWatch(TestBackend& b)
    {
        b.webSocketPaths.insert(QStringLiteral("/socket.host.system"));
        QObject::connect(&b, &QAbstractHttpServer::newWebSocketConnection, &b, [this, &b] {
            // Catches up with the backend's list by count, so several connections added before one
            // signal are all recorded, and none twice.
            while (sockets.size() < b.sockets.size()) {
                QWebSocket* s = b.sockets[sockets.size()];
                // The index is taken before the append and captured by value. With two sockets
                // already recorded the third gets 2, and its texts keep going to received[2]
                // whatever connects later.
                const int i = int(sockets.size());
                sockets << s;
                // The empty list has to exist before the text handler is connected, since that
                // handler writes to received[i]. It also lets a test tell "connected" (the size
                // grew) from "has spoken" (the entry is not empty).
                received << QStringList();
                QObject::connect(s, &QWebSocket::textMessageReceived, s, [this, i](const QString& t) { received[i] << t; });
            }
        });
    }
};

} // namespace

// Qt Test runs the private slots in order of declaration, and framesBecomeGauges once for each row
// of its _data function. Some tests feed handleFrame or handleError directly; those that create a
// SocketWatch go through a real socket to the test backend.
class ServerStatusCardTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { testenv::isolate(); }

    void framesBecomeGauges_data();
    void framesBecomeGauges();
    void captionsAndFlagCarryOver();
    void errorsShowInTheLog();
    void firstFrameIsTheNameAndFramesArrive();
    void reconnectsAfterTheBackendDrops();
    void changedServerReconnectsAliasDoesNot();
    void closeDuringATickLeavesTheNewSocketLive();
    void oneSocketWhileTheBackendIsDown();
    void removedCardStopsConnecting();
    void logBoxLocksTheListAndCopies();
    void logViewWrapsAndScrollsFromTheEnd();
    void warningBindsTheAccount();
};

void ServerStatusCardTest::framesBecomeGauges_data()
{
    // An empty load, cpu or mem text stands for a spinning gauge, bound false for a visible
    // warning, and an empty logTitle for the facts being shown instead of the log.
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QString>("panel");
    QTest::addColumn<int>("btStatus");
    QTest::addColumn<QString>("load");
    QTest::addColumn<QString>("loadLabel");
    QTest::addColumn<bool>("loadRed");
    QTest::addColumn<QString>("cpu");
    QTest::addColumn<bool>("cpuRed");
    QTest::addColumn<QString>("mem");
    QTest::addColumn<QString>("memLabel");
    QTest::addColumn<bool>("bound");
    QTest::addColumn<QString>("logTitle");

    const QString bt = QStringLiteral("bt");
    // Top edge of the first load band: 3/10 is 30.0% and still reads 运行流畅. Memory is 1234/7890 =
    // 0.1564, shown as 15.6%.
    QTest::newRow("r 30") << systemFrame(10, 1234, 7890, 3, 10) << bt << 1 << "30.0%" << "运行流畅" << false << "10.0%"
                          << false << "15.6%" << "1234/7890(MB)" << true << "";
    // One point above the edge: 3.1/10 is 31.0% and moves to the second caption, still without
    // red.
    QTest::newRow("r 31") << systemFrame(10, 1, 2, 3.1, 10) << bt << 1 << "31.0%" << "运行正常" << false << "10.0%" << false
                          << "50.0%" << "1/2(MB)" << true << "";
    // 80.0% is the last value of the second band and the last load that is not red.
    QTest::newRow("r 80") << systemFrame(10, 1, 2, 8, 10) << bt << 1 << "80.0%" << "运行正常" << false << "10.0%" << false
                          << "50.0%" << "1/2(MB)" << true << "";
    // 8.1/10 gives 81.0%, where the caption changes and the ring turns red. The CPU ring is judged
    // by its own value, 85.2, as the next row shows with a red load beside a CPU of 1.0%.
    QTest::newRow("r 81 red") << systemFrame(85.2, 1, 2, 8.1, 10) << bt << 1 << "81.0%" << "运行缓慢" << true << "85.2%"
                              << true << "50.0%" << "1/2(MB)" << true << "";
    QTest::newRow("r 90") << systemFrame(1, 1, 2, 9, 10) << bt << 1 << "90.0%" << "运行缓慢" << true << "1.0%" << false
                          << "50.0%" << "1/2(MB)" << true << "";
    // 90.0% in the row above keeps 运行缓慢; 91.0% is in the last band.
    QTest::newRow("r 91") << systemFrame(1, 1, 2, 9.1, 10) << bt << 1 << "91.0%" << "运行阻塞" << true << "1.0%" << false
                          << "50.0%" << "1/2(MB)" << true << "";
    // 25/10 would be 250%, but the text stops at 100.0% while the caption stays in the last band.
    QTest::newRow("r 250 full") << systemFrame(1, 1, 2, 25, 10) << bt << 1 << "100.0%" << "运行阻塞" << true << "1.0%"
                                << false << "50.0%" << "1/2(MB)" << true << "";
    // This row and the next two send the same frame with bt_authed false. Only the panel "bt" with
    // bt_status 1 turns that into an unbound account.
    QTest::newRow("unbound bt") << systemFrame(1, 1, 2, 1, 10, false) << bt << 1 << "10.0%" << "运行流畅" << false << "1.0%"
                                << false << "50.0%" << "1/2(MB)" << false << "";
    QTest::newRow("unbound aaPanel never warns")
        << systemFrame(1, 1, 2, 1, 10, false) << "aaPanel" << 1 << "10.0%" << "运行流畅" << false << "1.0%" << false
        << "50.0%" << "1/2(MB)" << true << "";
    QTest::newRow("unbound while installing never warns")
        << systemFrame(1, 1, 2, 1, 10, false) << bt << 0 << "10.0%" << "运行流畅" << false << "1.0%" << false << "50.0%"
        << "1/2(MB)" << true << "";
    // With msg in place of readings the gauges stay empty, and the message goes to the log under a
    // default title. The frame has no bt_authed, yet the account keeps its initial bound state.
    QTest::newRow("panel message spins the gauges")
        << R"({"system":{"msg":"正在安装"}})" << bt << 1 << "" << "负载状态" << false << "" << false << "" << "内存" << true
        << "宝塔日志";
    QTest::newRow("logs show under their title")
        << R"({"logs":{"title":"面板日志","content":"a\nb"}})" << bt << 1 << "" << "负载状态" << false << "" << false << ""
        << "内存" << true << "面板日志";
    // Guards: nothing divides by zero and nothing throws.
    QTest::newRow("max 0 and memTotal 0")
        << systemFrame(20, 5, 0, 3, 0) << bt << 1 << "" << "负载状态" << false << "20.0%" << false << "" << "内存" << true << "";
    // Each reading is optional: without cpu, mem and load the gauges keep spinning under their
    // initial captions, while bt_authed is still read.
    QTest::newRow("no cpu, mem or load") << R"({"system":{"bt_authed":true}})" << bt << 1 << "" << "负载状态" << false << ""
                                         << false << "" << "内存" << true << "";
    // Here bound is false: system is an object without msg or bt_authed, and that counts as not
    // authorised. The number under logs opens no log.
    QTest::newRow("wrong types") << R"({"system":{"cpu":"x","mem":[1],"load":{"one":"a","max":null}},"logs":5})" << bt << 1
                                 << "" << "负载状态" << false << "" << false << "" << "内存" << false << "";
    // Text that does not parse leaves the card as it was built: spinning gauges, initial captions,
    // no warning and the facts in view.
    QTest::newRow("not JSON is ignored") << "{oops" << bt << 1 << "" << "负载状态" << false << "" << false << "" << "内存"
                                         << true << "";
    // Valid JSON whose top level is not an object is dropped in the same way.
    QTest::newRow("a list is ignored") << "[1,2,3]" << bt << 1 << "" << "负载状态" << false << "" << false << "" << "内存"
                                       << true << "";
}

void ServerStatusCardTest::framesBecomeGauges()
{
    QFETCH(QString, frame);
    QFETCH(QString, panel);
    QFETCH(int, btStatus);
    QFETCH(bool, bound);
    QFETCH(QString, logTitle);
    // A new card for each row, so nothing carries over between frames. The temporary from toLatin1
    // lives until the end of the whole expression, which keeps the pointer valid while server()
    // copies the name.
    ServerStatusCard card(server(panel.toLatin1().constData(), btStatus), {});
    card.resize(700, 100);
    card.show();
    card.handleFrame(frame);
    // QTEST looks up the expected value by its column name, so the columns used this way need no
    // QFETCH.
    QTEST(card.loadGauge()->text(), "load");
    // Spinning has no column of its own: a gauge must spin exactly when it has no text.
    QCOMPARE(card.loadGauge()->isSpinning(), card.loadGauge()->text().isEmpty());
    QTEST(card.loadCaption(), "loadLabel");
    QTEST(card.loadGauge()->ringColor() == st::red, "loadRed");
    QTEST(card.cpuGauge()->text(), "cpu");
    QTEST(card.cpuGauge()->ringColor() == st::red, "cpuRed");
    QTEST(card.memGauge()->text(), "mem");
    QTEST(card.memCaption(), "memLabel");
    // The core count comes from the server record, so it holds on each row, even where the frame's
    // cpu is missing or malformed.
    QCOMPARE(card.cpuCaption(), QStringLiteral("4核CPU"));
    QCOMPARE(card.state().panelAccountBound, bound);
    QCOMPARE(card.showsWarning(), !bound);
    QCOMPARE(card.showsLog(), !logTitle.isEmpty());
    if (!logTitle.isEmpty())
        QCOMPARE(card.logTitle(), logTitle);
    else
        QCOMPARE(card.factLines().first(), QStringLiteral("主机：10.0.0.7:22"));
}

void ServerStatusCardTest::captionsAndFlagCarryOver()
{
    ServerStatusCard card(server(), {});
    QCOMPARE(card.loadCaption(), QStringLiteral("负载状态"));
    QVERIFY(card.loadGauge()->isSpinning() && card.cpuGauge()->isSpinning() && card.memGauge()->isSpinning());
    QCOMPARE(card.factLines(), (QStringList{"主机：10.0.0.7:22", "CPU：4 内存：8G", "操作系统：Debian 12"}));
    // Sets up what the next frame must not clear: 9.5/10 is 95%, which gives the 运行阻塞 caption,
    // along with a memory caption and an unbound account.
    card.handleFrame(systemFrame(50, 1234, 7890, 9.5, 10, false));
    QVERIFY(card.showsWarning());
    // A panel message empties the gauges but keeps the captions and the warning flag.
    card.handleFrame(QStringLiteral(R"({"system":{"msg":"busy"}})"));
    QCOMPARE(card.memCaption(), QStringLiteral("1234/7890(MB)"));
    QCOMPARE(card.loadCaption(), QStringLiteral("运行阻塞"));
    QVERIFY(card.memGauge()->isSpinning());
    QVERIFY(card.showsWarning());
    QCOMPARE(card.logText(), QStringLiteral("busy"));
    // A frame without logs shows the facts again.
    card.handleFrame(systemFrame(50, 1, 2, 1, 10, true));
    QVERIFY(!card.showsLog());
    QVERIFY(!card.showsWarning());
}

void ServerStatusCardTest::errorsShowInTheLog()
{
    ServerStatusCard card(server(), {});
    // A reading comes first, so the test can show that an error replaces only the facts and leaves
    // the last gauge values standing.
    card.handleFrame(systemFrame(12, 1, 2, 1, 10));
    card.handleError(QStringLiteral("Connection refused"));
    QCOMPARE(card.logTitle(), QStringLiteral("连接失败01"));
    QCOMPARE(card.logText(), QStringLiteral("正在尝试重新连接，Connection refused"));
    QCOMPARE(card.cpuGauge()->text(), QStringLiteral("12.0%"));
}

void ServerStatusCardTest::firstFrameIsTheNameAndFramesArrive()
{
    // The order of declaration matters: locals are destroyed in reverse, so the card goes first,
    // then the watch, then the backend.
    signin::SignedIn f;
    SocketWatch watch(f.backend);
    ServerStatusCard card(server(), {});
    // The outer list is checked before its first entry is read, because there is no received[0]
    // until a socket connects.
    QVERIFY(QTest::qWaitFor([&] { return !watch.received.isEmpty() && !watch.received[0].isEmpty(); }, 10000));
    // Comparing the whole list proves that the name is the first text and that nothing else has
    // followed it so far.
    QCOMPARE(watch.received[0], QStringList{"10.0.0.7"});
    QVERIFY(card.socket()->channel()->requestUrl().path() == QLatin1String("/socket.host.system"));
    watch.sockets[0]->sendTextMessage(systemFrame(33.3, 1, 4, 1, 4));
    QVERIFY(QTest::qWaitFor([&] { return card.cpuGauge()->text() == QLatin1String("33.3%"); }, 10000));
    QTRY_COMPARE(card.memGauge()->text(), QStringLiteral("25.0%"));
}

void ServerStatusCardTest::reconnectsAfterTheBackendDrops()
{
    signin::SignedIn f;
    SocketWatch watch(f.backend);
    ServerStatusCard card(server(), {});
    QVERIFY(QTest::qWaitFor([&] { return watch.received.size() == 1 && !watch.received[0].isEmpty(); }, 10000));
    // The backend's end closes here, so the card did not ask for the disconnect and has to notice
    // it by itself.
    watch.sockets[0]->close();
    // Within the next check the card is connected again, and says which server it watches.
    QVERIFY(QTest::qWaitFor([&] { return watch.received.size() == 2 && !watch.received[1].isEmpty(); }, 10000));
    QCOMPARE(watch.received[1], QStringList{"10.0.0.7"});
    // Being connected again is not enough: a frame on the second socket must also reach the
    // gauges.
    watch.sockets[1]->sendTextMessage(systemFrame(7, 1, 2, 1, 10));
    QVERIFY(QTest::qWaitFor([&] { return card.cpuGauge()->text() == QLatin1String("7.0%"); }, 10000));
}

void ServerStatusCardTest::changedServerReconnectsAliasDoesNot()
{
    signin::SignedIn f;
    SocketWatch watch(f.backend);
    ServerStatusCard card(server(), {});
    QVERIFY(QTest::qWaitFor([&] { return watch.received.size() == 1 && !watch.received[0].isEmpty(); }, 10000));
    Json renamed = server();
    renamed["alias"] = "web";
    card.setServer(renamed);
    // A wait that is meant to fail: it returns true only if a second socket appears, so a passing
    // run spends the full 1.5 seconds here.
    QVERIFY(!QTest::qWaitFor([&] { return watch.sockets.size() > 1; }, 1500));
    // Built from renamed, so the name is the only difference from what the card already holds and
    // must be the cause of the reconnect.
    Json moved = renamed;
    moved["name"] = "10.0.0.8";
    card.setServer(moved);
    QVERIFY(QTest::qWaitFor([&] { return watch.received.size() == 2 && !watch.received[1].isEmpty(); }, 10000));
    QCOMPARE(watch.received[1], QStringList{"10.0.0.8"});
}

void ServerStatusCardTest::closeDuringATickLeavesTheNewSocketLive()
{
    signin::SignedIn f;
    SocketWatch watch(f.backend);
    ServerStatusCard card(server(), {});
    QVERIFY(QTest::qWaitFor([&] { return watch.received.size() == 1 && !watch.received[0].isEmpty(); }, 10000));
    Json moved = server();
    moved["port"] = 2222;
    card.setServer(moved); // closes cleanly; the close handshake is still under way
    // Called by hand before control returns to the event loop, so the old socket cannot have
    // finished closing yet. Any wait between these two lines would lose the overlap being tested.
    card.socket()->check(); // a tick at that moment opens the next socket
    QVERIFY(QTest::qWaitFor([&] { return watch.received.size() == 2 && !watch.received[1].isEmpty(); }, 10000));
    // The old socket finishing its close touches nothing of the new one.
    QTest::qWait(300);
    QVERIFY(card.socket()->isStreamOpen());
    watch.sockets[1]->sendTextMessage(systemFrame(44, 1, 2, 1, 10));
    QVERIFY(QTest::qWaitFor([&] { return card.cpuGauge()->text() == QLatin1String("44.0%"); }, 10000));
    // A late frame from the old socket is not shown.
    if (watch.sockets[0]->state() == QAbstractSocket::ConnectedState)
        watch.sockets[0]->sendTextMessage(systemFrame(99, 1, 2, 1, 10));
    // Gives a late frame time to arrive. Without the wait the next check would pass before the 99
    // could have been handled.
    QTest::qWait(200);
    QCOMPARE(card.cpuGauge()->text(), QStringLiteral("44.0%"));
    // Exactly two: the end of the old socket must not have started a third connection.
    QCOMPARE(watch.sockets.size(), 2);
}

void ServerStatusCardTest::oneSocketWhileTheBackendIsDown()
{
    testenv::Session session;
    // Listening without a port number makes the system pick a free one. Closing the probe again
    // leaves an address on this machine where connections are refused.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close(); // nothing listens there now
    // Set before the card is created, so that its attempts go to the closed port.
    AppGlobals::backendBaseUrl = QStringLiteral("http://127.0.0.1:%1").arg(port);
    ServerStatusCard card(server(), {});
    // A tick every 20 ms packs many attempts into the sampling time, so sockets that piled up
    // would show in the count.
    card.socket()->setCheckInterval(20);
    int most = 0;
    QElapsedTimer t;
    t.start();
    // Samples for at least 1.5 s, longer on a slow machine until enough attempts were made.
    while (t.elapsed() < 1500 || (card.socket()->connectAttempts() < 10 && t.elapsed() < 15000)) {
        QTest::qWait(10);
        most = std::max(most, card.socket()->liveSockets());
    }
    // Checked before the socket count, since a low maximum proves little unless enough attempts
    // were really made.
    QVERIFY2(card.socket()->connectAttempts() >= 10, qPrintable(QString::number(card.socket()->connectAttempts())));
    // The current socket, and at most the one just released and not yet collected.
    QVERIFY2(most <= 2, qPrintable(QString::number(most)));
    // Objects released with deleteLater wait for a deferred delete event. Sending those events now
    // collects the released sockets, so the next check can ask for at most one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_VERIFY(card.socket()->liveSockets() <= 1);
    // Only the prefix is compared, because the rest is the error text of the failed connection.
    QTRY_VERIFY(card.logText().startsWith(QStringLiteral("正在尝试重新连接，")));
}

void ServerStatusCardTest::removedCardStopsConnecting()
{
    signin::SignedIn f;
    SocketWatch watch(f.backend);
    // Held by pointer so that it can be destroyed in the middle of the test. The empty callback is
    // spelled out because make_unique cannot deduce a type from bare braces.
    auto card = std::make_unique<ServerStatusCard>(server(), ServerStatusCard::ScrollChanged{});
    QVERIFY(QTest::qWaitFor([&] { return watch.received.size() == 1 && !watch.received[0].isEmpty(); }, 10000));
    card.reset();
    // Waits until the backend's end sees the disconnect, then watches two more seconds for a
    // reconnect that must not come.
    QVERIFY(QTest::qWaitFor([&] { return watch.sockets[0]->state() != QAbstractSocket::ConnectedState; }, 10000));
    QVERIFY(!QTest::qWaitFor([&] { return watch.sockets.size() > 1; }, 2000));
}

void ServerStatusCardTest::logBoxLocksTheListAndCopies()
{
    signin::SignedIn f;
    // Collects what the card tells its list: false when scrolling is to be locked, true when it is
    // free again.
    QList<bool> calls;
    auto* card = new ServerStatusCard(server(), [&calls](bool v) { calls << v; }, f.window->root.get());
    card->setGeometry(0, 100, 800, 100);
    card->show();
    card->handleFrame(QStringLiteral(R"({"logs":{"title":"面板日志","content":"line 1\nline 2"}})"));
    QVERIFY(card->showsLog());
    // Enter and leave are sent straight to the log box, so the result does not depend on where the
    // real pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(card->logBox(), &enter);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(card->logBox(), &leave);
    QCOMPARE(calls, (QList<bool>{false, true}));
    // The log going away under the pointer gives the list back its wheel.
    QApplication::sendEvent(card->logBox(), &enter);
    // No leave event is sent this time. The frame without logs hides the box, and that alone must
    // release the list, or it would stay locked.
    card->handleFrame(systemFrame(1, 1, 2, 1, 10));
    QCOMPARE(calls, (QList<bool>{false, true, false, true}));

    card->handleFrame(QStringLiteral(R"({"logs":{"title":"面板日志","content":"copy me"}})"));
    // The log's lines are painted into the box: a click on them copies.
    StatusLogView* log = card->logBox();
    // mouseClick without a position hits the centre of the widget, so this first makes sure that
    // the centre is a spot that copies.
    QVERIFY(log->copiesAt(log->rect().center()));
    QTest::mouseClick(log, Qt::LeftButton);
    QTRY_COMPARE(QApplication::clipboard()->text(), QStringLiteral("copy me"));
    QTRY_COMPARE(OverlayLayer::currentText(), QStringLiteral("日志已复制到粘贴板"));
    // The card's callback refers to calls, which is destroyed before f and its window. Deleting
    // the card here keeps it from outliving that list.
    delete card;
}

void ServerStatusCardTest::logViewWrapsAndScrollsFromTheEnd()
{
    ServerStatusCard card(server(), {});
    card.resize(800, 100);
    card.show();
    // Made with the first log only.
    QVERIFY(!card.logBox());
    // A frame with readings but no logs must not create the box either.
    card.handleFrame(systemFrame(1, 1, 2, 1, 10));
    QVERIFY(!card.logBox());
    QStringList lines;
    for (int i = 1; i <= 12; ++i)
        lines << QStringLiteral("12:00:%1 line %1").arg(i, 2, 10, QLatin1Char('0'));
    lines << QString(300, QLatin1Char('x')); // wider than the box: wraps
    Json frame{{"logs", {{"title", "面板日志"}, {"content", lines.join('\n').toStdString()}}}};
    card.handleFrame(QString::fromStdString(frame.dump()));
    StatusLogView* log = card.logBox();
    QVERIFY(log && card.showsLog());
    // lines holds 13 entries, twelve short and one of 300 characters. More than 13 in the view
    // means the long one was broken up.
    QVERIFY2(log->lineCount() > lines.size(), qPrintable(QString::number(log->lineCount())));
    // The newest line at the bottom, the scroll bar beside the lines and at its end.
    QVERIFY(log->lastTopLine() > 0);
    // lastTopLine is the first visible line once the view is at its end, so equality means the
    // newest line is in view. The scroll bar counts in the same line units.
    QCOMPARE(log->firstShownLine(), log->lastTopLine());
    QVERIFY(log->scrollBar() && log->scrollBar()->isVisible());
    QCOMPARE(log->scrollBar()->value(), log->scrollBar()->maximum());
    QCOMPARE(log->scrollBar()->maximum(), log->lastTopLine());
    // Sends one wheel event to the centre of the log and returns whether it was accepted. By Qt's
    // convention 120 is one notch, positive towards the start of the text.
    auto wheel = [&](int dy) {
        const QPointF at(log->width() / 2.0, log->height() / 2.0);
        QWheelEvent e(at, log->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(log, &e);
        return e.isAccepted();
    };
    // Acceptance matters: an ignored wheel event would pass on to the parent widget.
    QVERIFY(wheel(120));
    QCOMPARE(log->firstShownLine(), std::max(0, log->lastTopLine() - QApplication::wheelScrollLines()));
    // Twenty notches go well past the start, so this checks that the view stops at 0; the next
    // loop does the same for the end.
    for (int i = 0; i < 20; ++i)
        wheel(120);
    QCOMPARE(log->firstShownLine(), 0);
    for (int i = 0; i < 20; ++i)
        wheel(-120);
    QCOMPARE(log->firstShownLine(), log->lastTopLine());
    // Scrolled up, the same log again stays where it is; a new one shows its end.
    wheel(120);
    const int up = log->firstShownLine();
    // An identical log may come again with each frame. Jumping to the end each time would make it
    // impossible to read further up.
    card.handleFrame(QString::fromStdString(frame.dump()));
    QCOMPARE(log->firstShownLine(), up);
    card.handleFrame(QStringLiteral(R"({"logs":{"title":"面板日志","content":"one\ntwo"}})"));
    // Two lines fit into the box, so there is nothing to scroll: the view starts at 0 and the bar
    // is hidden.
    QCOMPARE(log->lineCount(), 2);
    QCOMPARE(log->firstShownLine(), 0);
    QVERIFY(!log->scrollBar()->isVisible());
    QCOMPARE(card.logText(), QStringLiteral("one\ntwo"));
    // Its painted lines show: white glyphs on the black box.
    const QImage shot = log->grab().toImage();
    int white = 0;
    // Counts bright pixels away from the top and left edges. Asking for more than ten keeps a few
    // stray ones from passing as text.
    for (int y = 14; y < shot.height(); ++y)
        for (int x = 6; x < shot.width(); ++x)
            white += qGray(shot.pixel(x, y)) > 200;
    QVERIFY(white > 10);
}

void ServerStatusCardTest::warningBindsTheAccount()
{
    signin::SignedIn f;
    // The parent is the top page of the navigation if there is one, otherwise the window's root,
    // so the card sits in the real window where the dialog opens.
    auto* card = new ServerStatusCard(server(), {}, f.window->nav->top() ? f.window->nav->top() : f.window->root.get());
    card->setGeometry(0, 100, 800, 100);
    card->show();
    card->handleFrame(systemFrame(1, 1, 2, 1, 10, false));
    QVERIFY(card->showsWarning());
    // The cover hides the facts under it: a point inside its padding is its own colour, nothing mixed in.
    auto* cover = card->findChild<QWidget*>("panelWarning");
    QVERIFY(cover);
    QTRY_VERIFY(cover->isVisible() && cover->width() > 40);
    const QImage shot = card->grab().toImage();
    // The point is 3 pixels below the cover's top edge, at half its width. The grabbed image is in
    // device pixels, so the position is scaled: x 300 becomes 600 at a ratio of 2.
    const QPoint inside = cover->mapTo(card, QPoint(cover->width() / 2, 3)) * shot.devicePixelRatio();
    QCOMPARE(QColor(shot.pixel(inside)).name(), QColor(0x21, 0x21, 0x21).name());
    QTest::mouseClick(card->bindButton(), Qt::LeftButton);
    // The dialog counts as open once it is the window's top sheet, which may take some turns of
    // the event loop.
    QTRY_VERIFY(qobject_cast<PanelAccountBindDialog*>(f.window->topSheet()));
    auto* d = qobject_cast<PanelAccountBindDialog*>(f.window->topSheet());
    QVERIFY(d);
    auto* phone = d->findChild<FormTextField*>("phoneField");
    auto* pass = d->findChild<FormTextField*>("bindPasswordField");
    phone->lineEdit()->setFocus();
    uitest::typeText(phone->lineEdit(), QStringLiteral("13800000000"));
    pass->lineEdit()->setFocus();
    uitest::typeText(pass->lineEdit(), QStringLiteral("secret"));
    QTest::mouseClick(d->findChild<QPushButton*>("bindButton"), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return OverlayLayer::currentText() == QStringLiteral("宝塔账号绑定成功"); }, 10000));
    QCOMPARE(f.backend.count("bt.account.save"), 1);
    // Finds the bind request by its method rather than its position, since signing in and other
    // calls fill the same list.
    const auto bind = std::find_if(f.backend.requests.begin(), f.backend.requests.end(),
                                   [](const auto& r) { return r.method() == "host.bt.bind"; });
    QVERIFY(bind != f.backend.requests.end());
    // Form fields arrive as text, so the id 7 of the server record is compared as "7".
    QCOMPARE(bind->field("host_id"), QByteArray("7"));
    QCOMPARE(bind->field("username"), QByteArray("13800000000"));
    // Saving the account must come last, after the bind request for this server.
    QCOMPARE(f.backend.methods().last(), QByteArray("bt.account.save"));
    // The card waits for the next frame to drop the warning.
    QVERIFY(card->showsWarning());
    // Deleted while the window and the backend still exist, so the card's socket ends before the
    // backend does.
    delete card;
}

// The test class is defined in a .cpp file, so its moc output has to be included after the class;
// without it the Q_OBJECT members would be undefined at link time.
TV_TEST_MAIN(ServerStatusCardTest)
#include "test_server_status_card.moc"
