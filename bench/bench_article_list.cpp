// The article list with N articles (default 1,000), one run: the stand-in backend on its own thread, seeded
// through its own methods (N saved articles in bulk writes of 1,000, 30 of them being rewritten); the real page
// loads every article by scrolling; then the UI thread's time per 2-s refresh (its busy time from the tick's
// start to its painted end), the slowest frame while scrolling through the whole list, and resident memory.
// Usage: bench_article_list [count=1000] [ticks=40]; ends with status 1 when the page did not load every article.
#include "shell/AppRoot.h"
#include "StandinServer.h"
#include "backend/StandinClient.h"
#include "articles/ArticleListPage.h"
#include "core/ProtectedField.h"
#include "core/SystemRpc.h"
#include "support/PageFixture.h"
#include "ui/Guard.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

constexpr int kRunning = 30;
constexpr double kSeedBudgetS = 30.0;
constexpr double kLoadBudgetMs = 8000.0;
constexpr double kTickBudgetMs = 4.0;
constexpr double kTickMaxBudgetMs = 16.0;
constexpr double kFrameBudgetMs = 16.0;
// The page of 1,000 had 80 MB; 10,000 may take 150.
double memoryBudgetMb(int articles) { return articles <= 1000 ? 80.0 : 150.0; }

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

// Wall time the UI thread spends delivering events (outermost deliveries only): its busy time, without the
// time it sleeps waiting for the backend's replies.
class UiBusyApp : public QApplication {
public:
    using QApplication::QApplication;
    double busyMs = 0;
    bool notify(QObject* receiver, QEvent* event) override
    {
        if (QThread::currentThread() != thread() || nesting_ > 0) {
            ++nesting_;
            const bool r = QApplication::notify(receiver, event);
            --nesting_;
            return r;
        }
        ++nesting_;
        QElapsedTimer t;
        t.start();
        const bool r = QApplication::notify(receiver, event);
        busyMs += t.nsecsElapsed() / 1e6;
        --nesting_;
        return r;
    }

private:
    thread_local static int nesting_;
};
thread_local int UiBusyApp::nesting_ = 0;

const char* verdict(bool ok)
{
    return ok ? "within budget" : "OVER BUDGET";
}

} // namespace

int main(int argc, char** argv)
{
    const int articleCount = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    const int ticks = argc > 2 ? std::max(1, std::atoi(argv[2])) : 40;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    testenv::isolate();
    UiBusyApp app(argc, argv);
    AppRoot::setupApplication(); // the look users get: theme, fonts and style sheet

    QTemporaryDir dir;
    QThread backendThread;
    backendThread.start();
    standin::StandinServer* server = nullptr;
    QObject holder;
    holder.moveToThread(&backendThread);
    QMetaObject::invokeMethod(&holder, [&] {
        server = new standin::StandinServer(dir.path());
        server->setJobMs(10 * 60 * 1000); // the rewrites keep running for the whole run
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
    // In bulk writes of 1,000, each one transaction on the stand-in's thread.
    for (int from = 0; from < articleCount; from += 1000) {
        std::vector<Json> forms;
        for (int i = from; i < std::min(articleCount, from + 1000); ++i)
            forms.push_back({{"method", "article.save"}, {"id", 0}, {"title", "文章标题 " + std::to_string(i)},
                             {"description", "这是一篇关于建站与内容运营的文章，第 " + std::to_string(i) + " 篇，描述写得足够长以便换行。"},
                             {"keywords", Json::array({"建站", "运营", "k" + std::to_string(i)})}, {"status", 1},
                             {"access_token", token}});
        QMetaObject::invokeMethod(&holder, [&] { server->serveBatch(forms); }, Qt::BlockingQueuedConnection);
    }
    Json running = Json::array();
    for (int i = 1; i <= kRunning; ++i)
        running.push_back(i * 7);
    call({{"method", "article.task.add"}, {"name", "改写"}, {"arg", "{}"}, {"status", 1}, {"check_ids", running}});
    call({{"method", "article.search"}, {"page", 1}, {"limit", 1}}); // the tasks are seen ...
    QThread::msleep(1100);                                            // ... and running a second later
    const double seedS = (seedTime.elapsed() - 1100) / 1000.0;
    std::printf("seeded %d articles (%d being rewritten) through the stand-in's methods in %.2f s  [budget %.0f s: "
                "%s]\n", articleCount, kRunning, seedS, kSeedBudgetS, verdict(seedS < kSeedBudgetS));

    const long rssBefore = rssKb();
    auto window = std::make_unique<signin::Window>(QSize(1280, 800));
    window->nav->pushAndClear(QStringLiteral("/article"));
    auto* page = window->topAs<ArticleListPage>();
    QTest::qWaitFor([] { return OverlayLayer::currentForm().isEmpty(); }, 10000);
    page->refreshTimer()->stop();
    page->refreshTimer()->setInterval(3600 * 1000); // ticks run when the bench asks for them

    QElapsedTimer loadTime;
    loadTime.start();
    QScrollBar* sb = page->cards()->verticalScrollBar();
    while (page->rows()->rowCount() < articleCount && loadTime.elapsed() < 120000) {
        sb->triggerAction(QAbstractSlider::SliderToMaximum);
        QTest::qWait(5);
    }
    const double loadMs = double(loadTime.elapsed());
    std::printf("loaded %d/%lld articles by scrolling in %.0f ms; %zu watched  [budget %.0f ms: %s]\n",
                page->rows()->rowCount(), (long long)page->state().list.total(), loadMs, page->state().list.watched().size(),
                kLoadBudgetMs, verdict(loadMs < kLoadBudgetMs && page->rows()->rowCount() == articleCount));
    const bool loadedAll = page->rows()->rowCount() == articleCount;
    sb->triggerAction(QAbstractSlider::SliderToMinimum);
    QTest::qWait(100);
    const long rssLoaded = rssKb();

    // With BENCH_SHOTS set to a folder, a picture of the list to look at.
    if (const QString shots = qEnvironmentVariable("BENCH_SHOTS"); !shots.isEmpty()) {
        launch(page->refreshRunningArticles());
        QTest::qWait(500);
        window->root->grab().save(shots + "/article_list_1000.png");
    }

    int changed = 0;
    QObject::connect(page->rows(), &QAbstractItemModel::dataChanged, [&] { ++changed; });
    std::vector<double> tickMs;
    for (int i = 0; i < ticks; ++i) {
        QTest::qWait(i % 4 == 0 ? 1000 : 200); // now and then a second passes and the messages move on
        const double b0 = app.busyMs;
        QElapsedTimer own;
        own.start();
        launch(page->refreshRunningArticles()); // the tick's first synchronous part runs here, outside notify
        double outside = own.nsecsElapsed() / 1e6;
        while (page->state().refreshBusy)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); // sleeps until an event (the overload with a time limit spins)
        // The repaint delivers its update request through notify: that part is already counted there.
        const double b1 = app.busyMs;
        own.start();
        page->cards()->viewport()->repaint();
        outside += own.nsecsElapsed() / 1e6 - (app.busyMs - b1);
        tickMs.push_back(app.busyMs - b0 + outside);
    }
    std::sort(tickMs.begin(), tickMs.end());
    const double tickMedian = median(tickMs);
    std::printf("rows announced as changed over %d ticks: %d\n", ticks, changed);
    std::printf("2-s refresh (%zu watched articles re-read): UI thread busy median %.2f ms, max %.2f ms  [budget "
                "%.0f ms median, %.0f ms max: %s]\n",
                page->state().list.watched().size(), tickMedian, tickMs.back(), kTickBudgetMs, kTickMaxBudgetMs,
                verdict(tickMedian <= kTickBudgetMs && tickMs.back() <= kTickMaxBudgetMs));

    double worst = 0;
    int frames = 0;
    std::vector<double> frameMs;
    QElapsedTimer frame;
    for (int v = 0; v <= sb->maximum(); v += 45) {
        sb->setValue(v);
        frame.start();
        page->cards()->viewport()->repaint();
        frameMs.push_back(frame.nsecsElapsed() / 1e6);
        worst = std::max(worst, frameMs.back());
        ++frames;
    }
    // A lone slow frame on a busy machine is told apart from slow frames by the 99th percentile.
    std::sort(frameMs.begin(), frameMs.end());
    std::printf("scroll frames: median %.2f ms, 99th percentile %.2f ms, %d over 16 ms\n", median(frameMs),
                frameMs.empty() ? 0.0 : frameMs[frameMs.size() * 99 / 100],
                int(std::count_if(frameMs.begin(), frameMs.end(), [](double ms) { return ms > 16; })));
    std::printf("scrolling %d frames through %d cards: slowest frame %.2f ms  [budget %.0f ms: %s]\n", frames,
                page->rows()->rowCount(), worst, kFrameBudgetMs, verdict(worst <= kFrameBudgetMs));
    const double mb = rssLoaded / 1024.0;
    std::printf("resident memory: %.1f MB with %d articles loaded (%.1f MB before the page; the stand-in runs in "
                "this process)  [budget %.0f MB: %s]\n",
                mb, page->rows()->rowCount(), rssBefore / 1024.0, memoryBudgetMb(articleCount), verdict(mb < memoryBudgetMb(articleCount)));

    window.reset();
    QMetaObject::invokeMethod(&holder, [&] { delete server; }, Qt::BlockingQueuedConnection);
    backendThread.quit();
    backendThread.wait();
    return loadedAll ? 0 : 1;
}
