// Time from process start to the first frame shown: the program against a bare Qt window started the same way;
// and for the program the time to its first usable page (a fresh home: the login page, once the backend it
// started has answered the sign-in check). Run by hand: bench_startup [rounds=9]. Each start gets its own home
// folder and a free port for the backend it starts. BENCH_RUNNER names another build's tarnvoxel to time.
#include <QApplication>
#include <QFile>
#include <QFont>
#include <QLabel>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

long peakResidentKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// The honest floor: a window with a line of Chinese in the program's font, so both pay for the CJK font.
int bareWindow(int argc, char** argv)
{
    QApplication app(argc, argv);
    QFont font;
    font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans SC")});
    font.setPixelSize(14);
    QApplication::setFont(font);
    QWidget w;
    w.resize(1024, 750);
    auto* label = new QLabel(QStringLiteral("站群管理：服务器、网站、文章与商品"), &w);
    label->move(40, 40);
    struct Filter : QObject {
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint) {
                QTimer::singleShot(0, [] {
                    std::printf("first-frame %ld\n", peakResidentKb());
                    std::fflush(stdout);
                    ::_exit(0);
                });
            }
            return false;
        }
    } filter;
    w.installEventFilter(&filter);
    w.show();
    return app.exec();
}

struct Start {
    double ms = -1;       // to the "first-frame" line; negative on failure
    long peakKb = 0;      // peak resident memory by then
    double usableMs = -1; // to the "usable" line (the program only); negative when none came
};

// A loopback port that was free a moment ago (the socket is closed again at once).
int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port ? port : 47999;
}

Start timeOnce(const QString& program, const QStringList& args, bool untilUsable)
{
    QTemporaryDir home;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TARNVOXEL_REPORT_FIRST_FRAME", untilUsable ? "usable" : "1");
    env.insert("TARNVOXEL_TEST_PORT", QString::number(freePort()));
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.path() + "/.config");
    env.insert("XDG_DATA_HOME", home.path() + "/.local/share");
    if (!env.contains("DISPLAY") && !env.contains("WAYLAND_DISPLAY") && !env.contains("QT_QPA_PLATFORM"))
        env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    // Its own process group, so anything it starts ends with it.
    p.setChildProcessModifier([] { ::setpgid(0, 0); });
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    if (!p.waitForStarted(5000))
        return {};
    Start out;
    while (t.elapsed() < 20000) {
        if (p.canReadLine() || p.waitForReadyRead(200)) {
            const QByteArray line = p.readLine();
            if (line.startsWith("first-frame")) {
                out.ms = t.nsecsElapsed() / 1e6;
                out.peakKb = line.mid(11).trimmed().toLong();
                if (!untilUsable)
                    break;
            } else if (line.startsWith("usable")) {
                out.usableMs = t.nsecsElapsed() / 1e6;
                break;
            }
            continue;
        }
        if (p.state() == QProcess::NotRunning)
            break;
    }
    const qint64 pid = p.processId();
    if (pid > 1)
        ::kill(-pid_t(pid), SIGKILL);
    p.waitForFinished(2000);
    return out;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && QByteArray(argv[1]) == "--bare")
        return bareWindow(argc, argv);
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 9;
    const QString runner = qEnvironmentVariableIsEmpty("BENCH_RUNNER") ? QStringLiteral(TV_RUNNER_PATH)
                                                                       : qEnvironmentVariable("BENCH_RUNNER");
    std::vector<double> program, bare, programKb, bareKb, usable, roundRatios, roundExtra;
    for (int i = 0; i < rounds; ++i) {
        // Alternate, so all see the same machine state. The first frame is timed in a run that ends at it: in a
        // run that goes on, its report waits behind the work queued after the first paint.
        const Start a = timeOnce(runner, {}, false);
        const Start u = timeOnce(runner, {}, true);
        const Start b = timeOnce(QCoreApplication::applicationFilePath(), {"--bare"}, false);
        if (a.ms >= 0) {
            program.push_back(a.ms);
            programKb.push_back(double(a.peakKb));
        }
        if (u.usableMs >= 0)
            usable.push_back(u.usableMs);
        if (b.ms >= 0) {
            bare.push_back(b.ms);
            bareKb.push_back(double(b.peakKb));
        }
        if (a.ms >= 0 && b.ms > 0) {
            roundRatios.push_back(a.ms / b.ms);
            roundExtra.push_back(a.ms - b.ms);
        }
    }
    const double mp = median(program), mb = median(bare);
    const double kp = median(programKb), kb = median(bareKb);
    std::printf("starts: %zu program, %zu bare window\n", program.size(), bare.size());
    std::printf("median to first frame: tarnvoxel %.1f ms, bare Qt window with Chinese text %.1f ms, ratio %.2f\n",
                mp, mb, mb > 0 ? mp / mb : 0.0);
    // The machine's state moves between rounds; a round's two starts share it.
    std::printf("median of each round's own ratio (the program beside the bare window started next): %.2f\n",
                roundRatios.empty() ? 0.0 : median(roundRatios));
    // The steadier figure: the bare window's own time moves with the host's state more than the program's
    // extra work does, and the ratio with it.
    std::printf("median of each round's own difference (what the program pays over the bare window): %.1f ms\n",
                roundExtra.empty() ? 0.0 : median(roundExtra));
    std::printf("median peak resident memory by then: tarnvoxel %.1f MiB, bare window %.1f MiB, ratio %.2f\n",
                kp / 1024, kb / 1024, kb > 0 ? kp / kb : 0.0);
    const auto [fastest, slowest] = std::minmax_element(usable.begin(), usable.end());
    const double afterFrame = usable.empty() || mp < 0 ? -1.0 : median(usable) - mp;
    std::printf("tarnvoxel to its first usable page (%zu of %d starts): median %.1f ms after launch (fastest %.1f, "
                "slowest %.1f), %.1f ms after the median first frame (goal: at most 500)\n",
                usable.size(), rounds, median(usable), usable.empty() ? -1.0 : *fastest,
                usable.empty() ? -1.0 : *slowest, afterFrame);
    return (mp < 0 || mb < 0 || usable.empty()) ? 1 : 0;
}
