// The site list with N sites (default 1,000), one run: the stand-in backend on its own thread, seeded through its
// own methods (a server, N imported sites in bulk writes of 1,000, 30 of them running a certificate task); the
// real page loads every site by scrolling; then the UI thread's time per one-second refresh (thread CPU time from
// the tick's start to its painted end), the slowest frame while scrolling through the whole list, resident
// memory, and 全选 with 100 unticked moved to another group. Usage: bench_site_list [count=1000] [ticks=40]
// Ends with status 1 when the page did not load every site or the move did not arrive.
#include "shell/AppRoot.h"
#include "StandinServer.h"
#include "backend/StandinClient.h"
#include "core/ProtectedField.h"
#include "core/SiteRpc.h"
#include "core/SystemRpc.h"
#include "sites/SiteListPage.h"
#include "support/PageFixture.h"
#include "sites/SiteCardView.h"
#include "ui/DialogLayer.h"
#include "ui/FormCheckbox.h"
#include "ui/Guard.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QThread>
#include <QTreeWidget>
#include <algorithm>
#include <atomic>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h> // under callgrind --instr-atstart=no only the ticks are counted
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif
#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr int kRunning = 30;
constexpr double kSeedGoalS = 30, kLoadGoalMs = 8000, kTickMedianGoalMs = 4, kTickMaxGoalMs = 16,
                 kFrameGoalMs = 16, kMemoryGoalMb = 150, kSendGoalMs = 100, kApplyGoalMs = 1000;

const char* verdict(bool ok) { return ok ? "ok" : "MISSED"; }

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
    QElapsedTimer clock;
    std::atomic<bool> armed{false};
    std::atomic<qint64> backendSawNs{0};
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
        if (QThread::currentThread() != thread()) { // the backend's own thread is not the UI's work
            // The first socket activity there once armed: the moment a request reaches the stand-in.
            if (event->type() == QEvent::SockAct && armed.exchange(false))
                backendSawNs = clock.nsecsElapsed();
            return QApplication::notify(receiver, event);
        }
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
    const int siteCount = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    const int ticks = argc > 2 ? std::max(1, std::atoi(argv[2])) : 40;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    testenv::isolate();
    BusyApp app(argc, argv);
    AppRoot::setupApplication(); // the look users get: theme, fonts and style sheet
    app.clock.start();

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
    call({{"method", "web.group.add"}, {"name", "商城"}});
    // The imports in bulk writes of 1,000, each one transaction on the stand-in's thread.
    for (int from = 0; from < siteCount; from += 1000) {
        std::vector<Json> forms;
        for (int i = from; i < std::min(siteCount, from + 1000); ++i)
            forms.push_back({{"method", "web.import"}, {"host_id", host}, {"bt_sid", i + 1}, {"access_token", token},
                             {"bt_web_name", "site" + std::to_string(i) + ".example.com"}, {"path", "/www/wwwroot"}});
        QMetaObject::invokeMethod(&holder, [&] { server->serveBatch(forms); }, Qt::BlockingQueuedConnection);
    }
    Json running = Json::array();
    for (int i = 1; i <= kRunning; ++i)
        running.push_back(i * 7);
    call({{"method", "web.ssl.apply"}, {"check_ids", running}, {"ssl_auto", -1}});
    const double seedS = seedTime.elapsed() / 1000.0;
    std::printf("seeded %d sites through the stand-in's methods in %.2f s  [goal under %.0f s: %s]\n", siteCount, seedS,
                kSeedGoalS, verdict(seedS < kSeedGoalS));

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
    while (page->rows()->rowCount() < siteCount && loadTime.elapsed() < 120000) {
        sb->triggerAction(QAbstractSlider::SliderToMaximum);
        QTest::qWait(5);
    }
    const double loadMs = double(loadTime.elapsed());
    std::printf("loaded %d/%lld sites by scrolling in %.0f ms  [goal under %.0f ms: %s]\n", page->rows()->rowCount(),
                (long long)page->state().list.total(), loadMs, kLoadGoalMs,
                verdict(loadMs < kLoadGoalMs && page->rows()->rowCount() == siteCount));
    const bool loadedAll = page->rows()->rowCount() == siteCount;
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
    for (int i = 0; i < ticks; ++i) {
        QTest::qWait(200); // let the spinner and other timers settle between ticks
        CALLGRIND_START_INSTRUMENTATION;
        const double t0 = threadMs();
        const double b0 = app.busyMs;
        app.busy([&] { launch(page->refreshSiteList()); }); // the tick's first synchronous part, outside notify
        while (page->state().tickRunning)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); // sleeps until an event (the overload with a time limit spins)
        app.busy([&] { page->cards()->viewport()->repaint(); });
        tickMs.push_back(app.busyMs - b0);
        cpuMs.push_back(threadMs() - t0);
        CALLGRIND_STOP_INSTRUMENTATION;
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
                "ticks (thread CPU time incl. kernel wake-ups: median %.2f ms)  [goal median <= %.0f ms, max <= %.0f "
                "ms: %s]\n",
                page->state().list.watched().size(), median(tickMs), tickMs.back(), ticks, median(cpuMs),
                kTickMedianGoalMs, kTickMaxGoalMs,
                verdict(median(tickMs) <= kTickMedianGoalMs && tickMs.back() <= kTickMaxGoalMs));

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
    std::vector<double> frameMs;
    // Per frame, besides its wall time: its time on the CPU and how often it slept waiting for another thread
    // (Qt's parallel fills wait for the thread pool, which a busy machine is slow to schedule).
    struct FrameCost {
        double wall = 0, cpu = 0;
        long waits = 0;
    };
    std::vector<FrameCost> costs;
    QElapsedTimer frame;
    for (int v = 0; v <= sb->maximum(); v += 45) {
        sb->setValue(v);
        rusage before{};
        getrusage(RUSAGE_THREAD, &before);
        const double cpu0 = threadMs();
        frame.start();
        page->cards()->viewport()->repaint();
        frameMs.push_back(frame.nsecsElapsed() / 1e6);
        rusage after{};
        getrusage(RUSAGE_THREAD, &after);
        costs.push_back({frameMs.back(), threadMs() - cpu0, after.ru_nvcsw - before.ru_nvcsw});
        worst = std::max(worst, frameMs.back());
        ++frames;
    }
    if (!costs.empty()) {
        const FrameCost slowest = *std::max_element(costs.begin(), costs.end(),
                                                    [](const FrameCost& a, const FrameCost& b) { return a.wall < b.wall; });
        const auto waited = std::count_if(costs.begin(), costs.end(), [](const FrameCost& c) { return c.waits > 0; });
        std::printf("scroll frames that waited for another thread: %lld of %zu; the slowest frame was %.2f ms on the "
                    "CPU and waited %ld times\n", (long long)waited, costs.size(), slowest.cpu, slowest.waits);
    }
    // A lone slow frame on a busy machine is told apart from slow frames by the 99th percentile.
    std::sort(frameMs.begin(), frameMs.end());
    std::printf("scroll frames: median %.2f ms, 99th percentile %.2f ms, %d over 16 ms\n", median(frameMs),
                frameMs.empty() ? 0.0 : frameMs[frameMs.size() * 99 / 100],
                int(std::count_if(frameMs.begin(), frameMs.end(), [](double ms) { return ms > 16; })));
    std::printf("scrolling %d frames through %d cards: slowest frame %.2f ms  [goal <= %.0f ms: %s]\n", frames,
                page->rows()->rowCount(), worst, kFrameGoalMs, verdict(worst <= kFrameGoalMs));
    std::printf("resident memory: %.1f MB with %d sites loaded (%.1f MB before the page; the stand-in runs in this "
                "process)  [goal under %.0f MB: %s]\n", rssLoaded / 1024.0, page->rows()->rowCount(),
                rssBefore / 1024.0, kMemoryGoalMb, verdict(rssLoaded / 1024.0 < kMemoryGoalMb));

    // 全选, 100 cards unticked while scrolling down the list, then 批量分组 to the second group: from the click on
    // the group until the request reaches the stand-in, and until its reply is shown.
    // 全选 is refused while tasks run: they are stopped first and the list loaded again from page 1.
    call({{"method", "web.task.stop"}, {"check_ids", Json::array()}});
    testenv::run(page->loadSiteListPage(1));
    sb->setValue(0);
    QTest::qWait(50);
    if (auto* all = page->findChild<FormCheckbox*>(QStringLiteral("checkAll")))
        QTest::mouseClick(all->box(), Qt::LeftButton, {}, all->box()->rect().center());
    if (!QTest::qWaitFor([&] { return page->state().list.selection().checkAll(); }, 10000))
        std::printf("全选 did not take\n");
    int unticked = 0;
    for (int row = 0, guard = 0; row < page->rows()->rowCount() && unticked < 100 && guard < 20000; ++guard) {
        const QPoint at = page->cards()->spotCentre(row, sitecard::Spot::Tick);
        if (!at.isNull() && page->cards()->viewport()->rect().contains(at)) {
            QTest::mouseClick(page->cards()->viewport(), Qt::LeftButton, {}, at);
            ++unticked;
            ++row;
        } else if ((!at.isNull() && at.y() < 0) || sb->value() >= sb->maximum()) {
            ++row; // scrolled past, or out of reach
        } else {
            sb->setValue(sb->value() + 60);
            QCoreApplication::processEvents();
        }
    }
    QTest::qWait(50);
    const int uncheckIds = int(page->state().list.selection().uncheckIds().size());
    for (QWidget* w : page->findChildren<QWidget*>())
        if (w->property("role").toString() == QLatin1String("group") && w->isVisible()) {
            QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
            break;
        }
    QTreeWidget* tree = nullptr;
    QTest::qWaitFor([&] {
        DialogSheet* sheet = window->topSheet();
        tree = sheet ? sheet->findChild<QTreeWidget*>() : nullptr;
        return tree && tree->topLevelItemCount() > 1;
    }, 10000);
    double sendMs = -1;
    if (tree) {
        const QRect r = tree->visualItemRect(tree->topLevelItem(1));
        app.backendSawNs = 0;
        app.armed = true;
        const qint64 clicked = app.clock.nsecsElapsed();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, r.center());
        QTest::qWaitFor([&] { return app.backendSawNs > 0; }, 10000);
        sendMs = (app.backendSawNs - clicked) / 1e6;
    }
    Json moved;
    QTest::qWaitFor([&] {
        moved = call({{"method", "web.search"}, {"page", 1}, {"limit", 1}, {"gid", 2}});
        return intOf(moved, "total") == siteCount - uncheckIds;
    }, 30000);
    std::printf("全选 with %d unticked, moved to a group: request at the stand-in %.1f ms after the click  [goal "
                "within %.0f ms: %s]; %lld sites now in the group (the stand-in's time to apply it: "
                "bench_standin_store, goal under %.0f ms)\n",
                uncheckIds, sendMs, kSendGoalMs, verdict(sendMs >= 0 && sendMs <= kSendGoalMs),
                (long long)intOf(moved, "total"), kApplyGoalMs);

    window.reset();
    QMetaObject::invokeMethod(&holder, [&] { delete server; }, Qt::BlockingQueuedConnection);
    backendThread.quit();
    backendThread.wait();
    return loadedAll && sendMs >= 0 && intOf(moved, "total") == siteCount - uncheckIds ? 0 : 1;
}
