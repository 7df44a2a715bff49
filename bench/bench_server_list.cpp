// The server list with 200 live cards: every card holds its socket to a local status server that sends each one
// frame a second. Prints the process's CPU time as a share of one core over 20 s and its resident memory.
// Goal: under 5 % of one core and under 80 MB. Cards are made as they come near the view, so the list is
// scrolled to its end first, as a user reading all of it would. Usage: bench_server_list [servers=200] [seconds=20]
#include "shell/AppRoot.h"
#include "servers/ServerListPage.h"
#include "servers/ServerStatusCard.h"
#include "ui/KeyedRows.h"
#include "support/PageFixture.h"
#include "support/UiTestUtil.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QWebSocket>
#include <cstdio>
#include <sys/resource.h>

namespace {

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long residentKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    AppRoot::setupApplication(); // the look users get: theme, fonts and style sheet
    testenv::isolate();
    const int servers = argc > 1 ? std::atoi(argv[1]) : 200;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 20;

    signin::SignedIn f;
    f.backend.webSocketPaths.insert(QStringLiteral("/socket.host.system"));
    Json list = Json::array();
    for (int i = 1; i <= servers; ++i)
        list.push_back(Json{{"id", i}, {"name", QStringLiteral("10.1.%1.%2").arg(i / 250).arg(i % 250).toStdString()},
                            {"port", 22}, {"alias", ""}, {"cpu", 4}, {"mem", 8}, {"os", "Debian"}, {"bt_status", 1},
                            {"panel_name", "installed"}});
    f.backend.script("host.search", Json{{"code", 0}, {"host_list", list}});

    int tick = 0;
    QTimer frames;
    QObject::connect(&frames, &QTimer::timeout, [&] {
        ++tick;
        int i = 0;
        for (QWebSocket* s : std::as_const(f.backend.sockets)) {
            if (s->state() != QAbstractSocket::ConnectedState)
                continue;
            const int n = tick + i++;
            Json frame{{"system", {{"cpu", Json::array({double(n % 90) + 0.5})},
                                   {"mem", {{"memRealUsed", 1000 + n % 3000}, {"memTotal", 8192}}},
                                   {"load", {{"one", double(n % 10) / 2.0}, {"max", 8}}},
                                   {"bt_authed", true}}}};
            if (n % 7 == 0)
                frame["logs"] = {{"title", "面板日志"}, {"content", "line " + std::to_string(n)}};
            s->sendTextMessage(QString::fromStdString(frame.dump()));
        }
    });
    frames.start(1000);

    f.window->nav->pushAndClear(QStringLiteral("/site/host"));
    auto* page = f.window->topAs<ServerListPage>();
    QElapsedTimer loading;
    loading.start();
    // Every card, by scrolling to the end until the list holds them all.
    const int cards = std::min(servers, int(ServerListPage::kMaxServers));
    if (page)
        uitest::scrollToEndUntil(page->scrollArea(), [&] { return page && page->rows()->count() == cards; }, 60000);
    std::printf("list of %d servers shown, scrolled to its end, after %lld ms\n", servers,
                static_cast<long long>(loading.elapsed()));
    if (!page || page->rows()->count() != cards) {
        std::fprintf(stderr, "the page did not make its %d cards (%d rows, overlay %s)\n", cards, page ? page->rows()->count() : -1, qPrintable(OverlayLayer::currentForm() + " " + OverlayLayer::currentText()));
        return 1;
    }
    // Let every card connect before measuring.
    if (!QTest::qWaitFor([&] { return f.backend.sockets.size() >= cards; }, 30000)) {
        std::fprintf(stderr, "only %lld of %d cards connected\n", static_cast<long long>(f.backend.sockets.size()), cards);
        return 1;
    }
    QTest::qWait(2000);

    // Only the application's share: the status server's sending is measured on its own and taken off.
    const double before = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    // The application's own loop, which sleeps until something happens (qWait would wake every 10 ms and poll
    // all 400 sockets each time).
    QEventLoop idle;
    QTimer::singleShot(seconds * 1000, &idle, &QEventLoop::quit);
    idle.exec();
    const double used = cpuSeconds() - before;
    const double elapsed = double(wall.elapsed()) / 1000.0;

    frames.stop();
    const double sendBefore = cpuSeconds();
    for (int r = 0; r < 5; ++r)
        frames.timeout({});
    const double sendPerTick = (cpuSeconds() - sendBefore) / 5.0;
    const double appShare = std::max(0.0, used - sendPerTick * elapsed) / elapsed * 100.0;

    auto live = [&] {
        int n = 0;
        for (int i = 1; i <= cards; ++i)
            if (ServerStatusCard* c = page->cardFor(i); c && !c->cpuGauge()->text().isEmpty())
                ++n;
        return n;
    };
    int withValues = live();
    if (withValues < cards) { // a card whose first frame is still on its way (the frames have stopped: one more)
        frames.timeout({});
        QTest::qWaitFor([&] { return (withValues = live()) == cards; }, 10000);
    }
    std::printf("servers: %d, cards: %d, sockets: %lld, cards with live gauges: %d\n", servers, cards,
                static_cast<long long>(f.backend.sockets.size()), withValues);
    const double mb = double(residentKb()) / 1024.0;
    std::printf("cpu over %.1f s: %.2f %% of one core (process %.2f %%, status server %.3f s per tick)  [goal under "
                "5 %%: %s]\n", elapsed, appShare, used / elapsed * 100.0, sendPerTick, appShare < 5.0 ? "ok" : "MISSED");
    std::printf("resident memory: %.1f MB, widgets: %lld  [goal under 80 MB: %s]\n", mb,
                static_cast<long long>(QApplication::allWidgets().size()), mb < 80.0 ? "ok" : "MISSED");
    return withValues == cards ? 0 : 1;
}
