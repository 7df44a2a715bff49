// One page against a backend that answers one of its list methods with 100,000 rows. Prints the UI thread's CPU
// time from opening the page until it has settled, against the same page with a 10-row answer, the memory the
// window gained and the longest time the event loop did not turn (a close waits that long).
// Goal: at most 100 ms of UI thread and under 300 MB more than the small answer, and no stall of 1 s or more.
// Without a case every case runs in a process of its own: a line per answer, then the big answer against the
// small one. BENCH_SETTLE_MS sets how long a page is watched after its answer (3000 by default).
//   bench_huge_reply [ROWS=100000]
//   bench_huge_reply METHOD ROUTE LIST_KEY [ROWS]
#include "shell/AppRoot.h"
#include "support/PageFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <thread>

namespace {

struct Case {
    const char* method;
    const char* route;
    const char* key;
};

const Case kCases[] = {
    {"app.basic.search", "/", "app_list"},
    {"app.agent.search", "/", "app_list"},
    {"app.pack.search", "/", "app_pack_list"},
    {"host.search", "/site/host", "host_list"},
    {"seo.search", "/site/seo", "seo_list"},
    {"code.web.search", "/code/web", "code_list"},
    {"image.album.search", "/image", "album_list"},
    {"code.group.search", "/code", "group_list"},
    {"article.keyword.group.search", "/keyword", "group_list"},
    {"article.publish.search", "/article/publish", "publish_list"},
    {"product.search", "/product", "product_list"},
    {"product.cate.search", "/product/cate", "cate_list"},
    {"product.cron.search", "/product/publish", "web_list"},
    {"admin.search", "/setting/admin", "admin_list"},
    {"cdn.account.search", "/site/cdn", "account_list"},
    {"product.tag.search", "/product/tag", "tag_list"},
    {"web.search", "/site/web", "web_list"},
    {"web.group.search", "/site/web_group", "group_list"},
    {"api.account.search", "/api", "account_list"},
    {"article.search", "/article", "article_list"},
    {"article.cate.search", "/article/cate", "cate_list"},
    {"code.link.search", "/code/link", "link_list"},
};

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

long statusKb(const char* field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(strlen(field))).trimmed().split(' ').first().toLong();
    return -1;
}

QByteArray rows(const char* key, int count)
{
    QByteArray out = R"({"code":0,"msg":"","total":)" + QByteArray::number(count) + ",\"" + key + "\":[";
    for (int i = 1; i <= count; ++i) {
        if (i > 1)
            out += ',';
        const QByteArray n = QByteArray::number(i);
        out += R"({"id":)" + n + R"(,"name":"名称)" + n + R"(","title":"标题 )" + n + R"(","domain":"site-)" + n
            + R"(.example.com","alias":"","status":1,"gid":1,"host_id":1,"cid":1,"md5":"0123456789abcdef)" + n
            + R"(","username":"user)" + n + R"(","content":"内容 )" + n + R"(","sort":)" + n + "}";
    }
    return out + "]}";
}

// A backend on a thread of its own, so that building and sending the big answer costs the UI thread nothing:
// one method gets the scripted body, "admin.auth" the sign-in, everything else a bare success.
class ThreadBackend {
public:
    std::map<QByteArray, QByteArray> bodies;
    QByteArray fallback = R"({"code":0,"msg":"ok","total":0})";

    bool start()
    {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, 64) != 0)
            return false;
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
        return true;
    }
    ~ThreadBackend()
    {
        stop_ = true;
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        if (thread_.joinable())
            thread_.join();
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
    std::atomic<int> answered{0};

private:
    void serve()
    {
        while (!stop_) {
            const int c = accept(fd_, nullptr, nullptr);
            if (c < 0)
                return;
            std::thread([this, c] { connection(c); }).detach();
        }
    }
    void connection(int c)
    {
        QByteArray in;
        char buf[65536];
        while (true) {
            const qsizetype headEnd = in.indexOf("\r\n\r\n");
            if (headEnd >= 0) {
                const QByteArray head = in.left(headEnd).toLower();
                const qsizetype at = head.indexOf("content-length:");
                const qsizetype length = at < 0 ? 0 : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
                if (in.size() >= headEnd + 4 + length) {
                    const QByteArray body = in.mid(headEnd + 4, length);
                    in.remove(0, headEnd + 4 + length);
                    answer(c, body);
                    continue;
                }
            }
            const ssize_t got = recv(c, buf, sizeof buf, 0);
            if (got <= 0)
                break;
            in.append(buf, got);
        }
        close(c);
    }
    void answer(int c, const QByteArray& form)
    {
        const QByteArray marker = "name=\"method\"\r\n\r\n";
        const qsizetype at = form.indexOf(marker);
        const QByteArray method = at < 0 ? QByteArray() : form.mid(at + marker.size(), form.indexOf('\r', at + marker.size()) - at - marker.size());
        auto it = bodies.find(method);
        const QByteArray& body = it == bodies.end() ? fallback : it->second;
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\n\r\n";
        send(c, head.constData(), size_t(head.size()), MSG_NOSIGNAL);
        for (qsizetype done = 0; done < body.size();) {
            const ssize_t n = send(c, body.constData() + done, size_t(body.size() - done), MSG_NOSIGNAL);
            if (n <= 0)
                return;
            done += n;
        }
        if (it != bodies.end())
            ++answered;
    }

    int fd_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct Figures {
    double uiMs = 0;
    double gainedMb = 0;
    qint64 longestStallMs = 0;
    bool answered = false;
    QString overlay;
};

// Opens the route with the method answering count rows; measures until the answer has been in for a while.
Figures measure(const Case& c, int count)
{
    bool given = false;
    const int settle = qEnvironmentVariableIntValue("BENCH_SETTLE_MS", &given);
    const qint64 settleMs = given && settle >= 0 ? settle : 3000;
    signin::SignedIn f;
    ThreadBackend backend;
    backend.bodies[c.method] = rows(c.key, count);
    backend.bodies["admin.auth"] = QByteArray::fromStdString(json::dump(signin::authReply(1, signin::admin(1), f.key)));
    backend.start();
    AppGlobals::backendBaseUrl = backend.baseUrl();

    Figures out;
    const long rssBefore = statusKb("VmRSS:");
    QElapsedTimer sinceTick;
    sinceTick.start();
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        out.longestStallMs = std::max(out.longestStallMs, sinceTick.elapsed());
        sinceTick.restart();
    });
    ticker.start();
    const double cpuBefore = threadCpuMs();
    f.window->nav->pushAndClear(QString::fromLatin1(c.route));
    QElapsedTimer wall;
    wall.start();
    qint64 answeredAt = -1;
    QEventLoop loop;
    QTimer check;
    check.setInterval(50);
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (answeredAt < 0 && backend.answered > 0)
            answeredAt = wall.elapsed();
        if ((answeredAt >= 0 && wall.elapsed() - answeredAt > settleMs) || wall.elapsed() > 60000)
            loop.quit();
    });
    check.start();
    loop.exec();
    out.uiMs = threadCpuMs() - cpuBefore;
    out.gainedMb = double(statusKb("VmHWM:") - rssBefore) / 1024.0;
    out.answered = answeredAt >= 0;
    out.overlay = OverlayLayer::currentForm();
    return out;
}

// A page that holds the UI thread never gets back to the measuring loop: after the limit this thread reads the
// UI thread's figures itself and ends the process.
void watch(const Case& c, int count, int seconds)
{
    clockid_t uiClock{};
    pthread_getcpuclockid(pthread_self(), &uiClock);
    const long rssBefore = statusKb("VmRSS:");
    std::thread([=] {
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        timespec t{};
        clock_gettime(uiClock, &t);
        std::printf("%-30s %-18s rows %6d: UI >= %5.0f ms, +%6.0f MB, still busy after %d s\n", c.method, c.route,
                    count, double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6,
                    double(statusKb("VmHWM:") - rssBefore) / 1024.0, seconds);
        std::fflush(stdout);
        _exit(0);
    }).detach();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    AppRoot::setupApplication(); // the look users get: theme, fonts and style sheet
    testenv::isolate();
    if (argc >= 4) {
        const Case c{argv[1], argv[2], argv[3]};
        const int count = argc > 4 ? std::atoi(argv[4]) : 100000;
        watch(c, count, 60);
        const Figures r = measure(c, count);
        std::printf("%-30s %-18s rows %6d: UI %8.0f ms, +%6.0f MB, longest stall %6lld ms%s%s\n", c.method, c.route,
                    count, r.uiMs, r.gainedMb, static_cast<long long>(r.longestStallMs),
                    r.answered ? "" : ", never asked", r.overlay == "loading" ? ", still loading" : "");
        std::fflush(stdout);
        return 0;
    }
    // Each case in a fresh process, so that memory figures do not add up. After the two lines of a case, the
    // big answer against the small one, with the goal it meets or misses.
    const QByteArray bigRows = argc > 1 ? QByteArray::number(std::max(1, std::atoi(argv[1]))) : QByteArray("100000");
    const QRegularExpression figures(QStringLiteral(R"(UI\s+>?=?\s*(\d+) ms, \+\s*(-?\d+) MB(?:, longest stall\s+(\d+) ms)?)"));
    int broken = 0; // cases whose process did not end by itself with its figures
    for (const Case& c : kCases) {
        double ui[2] = {-1, -1}, mb[2] = {0, 0};
        long long stall = -1;
        int i = 0;
        for (const QByteArray& count : {QByteArray("10"), bigRows}) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(),
                        {c.method, c.route, c.key, QString::fromLatin1(count)});
            if (!child.waitForFinished(180000)) {
                child.kill();
                child.waitForFinished();
                std::printf("%-30s %-18s rows %6s: did not end within 180 s\n", c.method, c.route, count.constData());
                std::fflush(stdout);
                ++i;
                ++broken;
                continue;
            }
            const QByteArray out = child.readAllStandardOutput();
            std::fputs(out.constData(), stdout);
            const QRegularExpressionMatch m = figures.match(QString::fromUtf8(out));
            if (m.hasMatch()) {
                ui[i] = m.captured(1).toDouble();
                mb[i] = m.captured(2).toDouble();
                stall = m.captured(3).isEmpty() ? 60000 : m.captured(3).toLongLong();
            }
            if (!m.hasMatch() || out.contains("still busy") || child.exitStatus() != QProcess::NormalExit
                || child.exitCode() != 0)
                ++broken;
            ++i;
        }
        if (ui[0] >= 0 && ui[1] >= 0) {
            const double extraUi = ui[1] - ui[0], extraMb = mb[1] - mb[0];
            const bool met = extraUi <= 100 && extraMb < 300 && stall < 1000;
            std::printf("%-30s %-18s big over small: UI %+6.0f ms, %+5.0f MB, longest stall %5lld ms: %s\n", c.method,
                        c.route, extraUi, extraMb, stall, met ? "goal met" : "goal missed");
        }
        std::fflush(stdout);
    }
    return broken == 0 ? 0 : 1;
}
