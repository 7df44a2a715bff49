// The site list with a thousand sites, one run: the stand-in backend on its own thread, seeded through its own
// methods (a server, 1,000 imported sites, 30 of them running a certificate task); the real page loads every
// site by scrolling; then the UI thread's time per one-second refresh (thread CPU time from the tick's start to
// its painted end), the slowest frame while scrolling through the whole list, and resident memory.
#include "StandinServer.h"
#include "backend/StandinClient.h"
#include "core/ProtectedField.h"
#include "core/SiteRpc.h"
#include "core/SystemRpc.h"
#include "sites/SiteListPage.h"
#include "support/PageFixture.h"
#include "ui/Guard.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr int kSites = 1000;
constexpr int kRunning = 30;
constexpr int kTicks = 40;

double threadMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

long rssKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// Adds up the wall time the UI thread spends handling events (outermost deliveries only): its busy time, without
// the time it sleeps waiting for the backend.
class BusyApp : public QApplication {
public:
    using QApplication::QApplication;
    double busyMs = 0;
    QHash<QString, double> byKind;
    // Runs f on the UI thread as busy time; events it delivers itself (a repaint sends its update request at
    // once) are part of it, not counted a second time.
    template <class F>
    void busy(F&& f)
    {
        ++depth_;
        QElapsedTimer t;
        t.start();
        f();
        busyMs += t.nsecsElapsed() / 1e6;
        --depth_;
    }
    bool notify(QObject* receiver, QEvent* event) override
    {
        if (QThread::currentThread() != thread()) // the backend's own thread is not the UI's work
            return QApplication::notify(receiver, event);
        if (depth_++ > 0) {
            const bool r = QApplication::notify(receiver, event);
            --depth_;
            return r;
        }
        const bool log = qEnvironmentVariableIsSet("BENCH_EVENTS");
        QString kind;
        if (log) {
            kind = QString::fromLatin1(receiver->metaObject()->className()) + "/" + QString::number(event->type());
            if (event->type() == QEvent::LayoutRequest) {
                QStringList chain;
                for (QObject* o = receiver; o && chain.size() < 6; o = o->parent())
                    chain << QString::fromLatin1(o->metaObject()->className()) + ":" + o->objectName();
                kind += " " + chain.join("<");
            }
        }
        QElapsedTimer t;
        t.start();
        const bool r = QApplication::notify(receiver, event);
        const double ms = t.nsecsElapsed() / 1e6;
        busyMs += ms;
        if (log)
            byKind[kind] += ms;
        --depth_;
        return r;
    }

private:
    int depth_ = 0;
};

void click(QWidget* w, const QPoint& at)
{
    if (!at.isNull())
        QTest::mouseClick(w, Qt::LeftButton, {}, at);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    testenv::isolate();
    BusyApp app(argc, argv);

    // The backend on a thread of its own, so the UI thread's figures hold only the page's work.
    QTemporaryDir dir;
    QThread backendThread;
    backendThread.start();
    standin::StandinServer* server = nullptr;
    QMetaObject::invokeMethod(&app, [] {}, Qt::QueuedConnection);
    QObject holder;
    holder.moveToThread(&backendThread);
    QMetaObject::invokeMethod(&holder, [&] {
        server = new standin::StandinServer(dir.path());
        server->setJobMs(10 * 60 * 1000); // the tasks keep running for the whole run
        if (!server->start(0))
            std::fprintf(stderr, "stand-in: %s\n", qPrintable(server->lastError()));
    }, Qt::BlockingQueuedConnection);
    if (!server || !server->isServing())
        return 1;
    const quint16 port = server->port();
    testenv::Session session(server->baseUrl());

    using standintest::post;
    post(port, {{"method", "api.init"}, {"agent_id", 1000}});
    post(port, {{"method", "admin.add"}, {"username", "root"}, {"password", "pw1"}, {"email", "r@x.cn"}});
    Json login = testenv::run(rpcAdminLogin({{"username", "root"}, {"password", "pw1"}}));
    if (!isOk(login) || !storeSessionKey(*json::find(login, "uni_key")))
        return 2;
    const std::string token = textOf(login, "access_token");
    AppGlobals::appPreferences->setText("access_token", QString::fromStdString(token));
    AppGlobals::currentAdmin = signin::admin(1);
    Session::announce();
    auto call = [&](Json r) {
        r["access_token"] = token;
        return post(port, r);
    };

    QElapsedTimer seedTime;
    seedTime.start();
    const std::int64_t host = intOf(mapOf(call({{"method", "host.add"}, {"name", "hk-1"}, {"ip", "10.0.0.8"}}), "host"), "id");
    call({{"method", "web.group.add"}, {"name", "博客"}});
    for (int i = 0; i < kSites; ++i)
        call({{"method", "web.import"}, {"host_id", host}, {"bt_sid", i + 1},
              {"bt_web_name", "site" + std::to_string(i) + ".example.com"}, {"path", "/www/wwwroot"}});
    Json running = Json::array();
    for (int i = 1; i <= kRunning; ++i)
        running.push_back(i * 7);
    call({{"method", "web.ssl.apply"}, {"check_ids", running}, {"ssl_auto", -1}});
    std::printf("seeded %d sites through the stand-in in %.0f ms\n", kSites, double(seedTime.elapsed()));

    const long rssBefore = rssKb();
    auto window = std::make_unique<signin::Window>(QSize(1280, 800));
    window->nav->pushAndClear(QStringLiteral("/site/web"));
    auto* page = window->topAs<SiteListPage>();
    QTest::qWaitFor([] { return OverlayLayer::currentForm().isEmpty(); }, 10000);
    page->refreshTimer()->stop();

    // Every site, by scrolling to the end until nothing more comes.
    QElapsedTimer loadTime;
    loadTime.start();
    QScrollBar* sb = page->cards()->verticalScrollBar();
    while (page->rows()->rowCount() < kSites && loadTime.elapsed() < 120000) {
        sb->triggerAction(QAbstractSlider::SliderToMaximum);
        QTest::qWait(5);
    }
    std::printf("loaded %d/%lld sites by scrolling in %.0f ms\n", page->rows()->rowCount(),
                (long long)page->state().total, double(loadTime.elapsed()));
    sb->triggerAction(QAbstractSlider::SliderToMinimum);
    QTest::qWait(100);
    const long rssLoaded = rssKb();
    // With BENCH_SHOTS set to a folder, pictures of the list and its dialogs to look at.
    if (const QString shots = qEnvironmentVariable("BENCH_SHOTS"); !shots.isEmpty()) {
        call({{"method", "web.tip.clear"}, {"check_ids", Json::array({1})}});
        QTest::qWait(1500);
        launch(page->refreshSiteList());
        QTest::qWait(800);
        window->root->grab().save(shots + "/site_list.png");
        click(page->cards()->viewport(), page->cards()->spotCentre(0, sitecard::Spot::Tick));
        page->findChildren<QWidget*>();
        launch([page]() -> QCoro::Task<> { co_await page->applySslToSelection(); });
        QTest::qWait(600);
        window->root->grab().save(shots + "/ssl_choice.png");
    }

    // One-second refresh: UI-thread time from the tick's start until it is painted.
    int changed = 0;
    QObject::connect(page->rows(), &QAbstractItemModel::dataChanged, [&] { ++changed; });
    app.byKind.clear();
    std::vector<double> tickMs, cpuMs;
    for (int i = 0; i < kTicks; ++i) {
        QTest::qWait(200); // let the spinner and other timers settle between ticks
        const double t0 = threadMs();
        const double b0 = app.busyMs;
        app.busy([&] { launch(page->refreshSiteList()); }); // the tick's first synchronous part, outside notify
        while (page->state().tickRunning)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        app.busy([&] { page->cards()->viewport()->repaint(); });
        tickMs.push_back(app.busyMs - b0);
        cpuMs.push_back(threadMs() - t0);
    }
    std::sort(tickMs.begin(), tickMs.end());
    if (qEnvironmentVariableIsSet("BENCH_EVENTS")) {
        QList<std::pair<double, QString>> top;
        for (auto it = app.byKind.begin(); it != app.byKind.end(); ++it)
            top.append({it.value(), it.key()});
        std::sort(top.begin(), top.end(), std::greater<>());
        for (int i = 0; i < qMin(8, int(top.size())); ++i)
            std::printf("  %8.1f ms  %s\n", top[i].first, qPrintable(top[i].second));
    }
    std::printf("rows announced as changed: %d\n", changed);
    std::printf("refresh (page 1 + %zu running sites re-read): UI thread busy median %.2f ms, max %.2f ms over %d "
                "ticks (thread CPU time incl. kernel wake-ups: median %.2f ms)\n",
                page->state().runningIds.size(), median(tickMs), tickMs.back(), kTicks, median(cpuMs));

    std::vector<double> rpcMs;
    for (int i = 0; i < 10; ++i) {
        Json a = {{"page", 1}, {"limit", 20}, {"tap", "installed"}, {"order_by", "web.up_time desc"}};
        const double t0 = threadMs();
        testenv::run(rpcWebSearch(a));
        rpcMs.push_back(threadMs() - t0);
    }
    std::printf("one bare web.search of page 1 on the UI thread: median %.2f ms\n", median(rpcMs));
    std::vector<double> paintMs;
    for (int i = 0; i < 20; ++i) {
        const double t0 = threadMs();
        page->cards()->viewport()->repaint();
        paintMs.push_back(threadMs() - t0);
    }
    std::printf("one full repaint of the visible cards: median %.2f ms\n", median(paintMs));

    // Scrolling through the whole list, one repaint per step.
    double worst = 0;
    int frames = 0;
    QElapsedTimer frame;
    for (int v = 0; v <= sb->maximum(); v += 45) {
        sb->setValue(v);
        frame.start();
        page->cards()->viewport()->repaint();
        worst = std::max(worst, frame.nsecsElapsed() / 1e6);
        ++frames;
    }
    std::printf("scrolling %d frames through %d cards: slowest frame %.2f ms\n", frames, page->rows()->rowCount(), worst);
    std::printf("resident memory: %.1f MB with %d sites loaded (%.1f MB before the page; the stand-in runs in this "
                "process)\n", rssLoaded / 1024.0, page->rows()->rowCount(), rssBefore / 1024.0);

    window.reset();
    QMetaObject::invokeMethod(&holder, [&] { delete server; }, Qt::BlockingQueuedConnection);
    backendThread.quit();
    backendThread.wait();
    return 0;
}
