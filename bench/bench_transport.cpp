// Transport benchmarks, one run: the same request through callBackend and through a bare QNetworkAccessManager
// multipart POST to the same local scripted backend; decoding and compacting a 5 MB reply; and the largest stall of
// the UI thread while 5 MB replies are handled. Usage: bench_transport [posts=200] [reply MB=5]
#include "core/AppGlobals.h"
#include "core/Rpc.h"
#include "core/Transport.h"
#include "support/TestBackend.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>
#include <QTimer>
#include <qcoro/qcoronetworkreply.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

QCoro::Task<> barePost(QString url)
{
    QNetworkAccessManager nam;
    auto* multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (auto [k, v] : {std::pair{"method", "web.search"}, {"page", "1"}, {"limit", "20"}, {"keywords", "a"}}) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"%1\"").arg(k));
        part.setBody(v);
        multi->append(part);
    }
    QNetworkReply* reply = nam.post(QNetworkRequest(QUrl(url + "/api_v1")), multi);
    multi->setParent(reply);
    co_await qCoro(reply).waitForFinished();
    reply->readAll();
    delete reply;
}

double threadCpuMs()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

Json bigReply(std::size_t bytes)
{
    Json r = Json{{"code", 0}, {"msg", ""}, {"total", 0}, {"article_list", Json::array()}};
    std::size_t size = 0;
    int i = 0;
    while (size < bytes) {
        Json rec = Json{{"id", i}, {"title", "标题 " + std::to_string(i)}, {"content", std::string(400, 'x')},
                        {"keywords", Json::array({"a", "b"})}, {"rate", 0.5}};
        size += json::dump(rec).size();
        r["article_list"].push_back(std::move(rec));
        ++i;
    }
    r["total"] = i;
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const double replyMb = argc > 2 ? std::max(0.1, std::atof(argv[2])) : 5.0;
    testenv::isolate();
    // The scripted backend serves from its own thread, so its work is not counted as a stall of ours.
    QThread serverThread;
    serverThread.start();
    TestBackend backend;
    backend.moveToThread(&serverThread);
    testenv::Session session(backend.baseUrl());
    AppGlobals::appConfig = Json{{"x", 1}};
    auto onServer = [&](auto fn) { QMetaObject::invokeMethod(&backend, fn, Qt::BlockingQueuedConnection); };
    onServer([&] { backend.script("web.search", Json{{"code", 0}, {"total", 1}, {"web_list", Json::array({Json{{"id", 1}}})}}); });

    std::vector<double> ours, bare;
    QElapsedTimer t;
    for (int i = 0; i < rounds; ++i) {
        t.start();
        QCoro::waitFor(rpc::call("web.search", Json{{"keywords", "a"}}, {"page(1)", "limit(20)", "keywords~"}));
        ours.push_back(t.nsecsElapsed() / 1e3);
        t.start();
        QCoro::waitFor(barePost(backend.baseUrl()));
        bare.push_back(t.nsecsElapsed() / 1e3);
    }
    std::printf("post  callBackend median %.1f us, bare QNetworkAccessManager median %.1f us, ratio %.2f\n",
                median(ours), median(bare), median(ours) / std::max(median(bare), 1.0));

    const Json big = bigReply(std::size_t(replyMb * 1024 * 1024));
    const QByteArray body = QByteArray::fromStdString(big.dump(1));
    std::vector<double> decode;
    for (int i = 0; i < 10; ++i) {
        t.start();
        transport::Reply r = transport::decodeBody(body, true, "article.search", transport::Want::Text);
        decode.push_back(t.nsecsElapsed() / 1e6);
        if (r.text.size() < 1000)
            return 1;
    }
    std::printf("decode+compact %.1f MB reply: median %.1f ms\n", body.size() / 1048576.0, median(decode));

    // The largest gap between ticks of a 1 ms timer while 5 MB replies arrive and are decoded, as wall time and
    // as CPU time of the UI thread (the second is what our code costs; the first also holds the time the
    // thread was not scheduled on a busy machine).
    onServer([&] { backend.script("article.search", TestBackend::raw(body, "application/json")); });
    auto stalls = [&](bool moveAndRelease) {
        double worstWall = 0, worstCpu = 0;
        QElapsedTimer tick;
        tick.start();
        double lastCpu = threadCpuMs();
        QTimer timer;
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            const double cpu = threadCpuMs();
            worstWall = std::max(worstWall, tick.nsecsElapsed() / 1e6);
            worstCpu = std::max(worstCpu, cpu - lastCpu);
            tick.restart();
            lastCpu = cpu;
        });
        timer.start();
        Json shown;
        for (int i = 0; i < 5; ++i) {
            Json r = QCoro::waitFor(rpc::send(Json{{"method", "article.search"}}));
            if (moveAndRelease) {
                // The list moved out of the reply (not copied), kept until the next reply replaces it; the old
                // list and the emptied reply freed off the UI thread.
                Json list = json::takeList(r, "article_list");
                if (list.empty())
                    return false;
                transport::releaseOffThread(std::move(shown));
                transport::releaseOffThread(std::move(r));
                shown = std::move(list);
            } else {
                shown = listOf(r, "article_list"); // copied, and the reply and the old list freed here
                if (shown.empty())
                    return false;
            }
        }
        if (moveAndRelease)
            transport::releaseOffThread(std::move(shown));
        else
            shown = Json();
        timer.stop();
        std::printf("largest UI-thread stall while handling %d x %.1f MB replies, %s: %.1f ms wall, %.1f ms "
                    "UI-thread CPU\n",
                    5, body.size() / 1048576.0,
                    moveAndRelease ? "list moved out, freed off the UI thread" : "list copied, freed on the UI thread",
                    worstWall, worstCpu);
        return true;
    };
    if (!stalls(false) || !stalls(true))
        return 1;
    std::printf("(bodies read as they arrive; decoded and freed off the UI thread above %lld KB)\n",
                (long long)(transport::kOffThreadDecodeBytes / 1024));
    serverThread.quit();
    serverThread.wait();
    return 0;
}
