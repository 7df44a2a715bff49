// Time from process start to the first frame shown: the program against a bare Qt window started the same way.
// Run by hand: bench_startup [rounds]. Each start gets its own home folder and a backend port nobody listens on.
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <signal.h>
#include <unistd.h>
#include <vector>

namespace {

int bareWindow(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget w;
    w.resize(1024, 750);
    struct Filter : QObject {
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint) {
                QTimer::singleShot(0, [] {
                    std::fputs("first-frame\n", stdout);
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

// Milliseconds from start to the "first-frame" line; negative on failure.
double timeOnce(const QString& program, const QStringList& args)
{
    QTemporaryDir home;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TARNVOXEL_REPORT_FIRST_FRAME", "1");
    env.insert("TARNVOXEL_TEST_PORT", "47999");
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
        return -1;
    double ms = -1;
    while (t.elapsed() < 20000) {
        if (p.canReadLine() || p.waitForReadyRead(200)) {
            if (p.readLine().startsWith("first-frame")) {
                ms = t.nsecsElapsed() / 1e6;
                break;
            }
        }
        if (p.state() == QProcess::NotRunning)
            break;
    }
    const qint64 pid = p.processId();
    if (pid > 1)
        ::kill(-pid_t(pid), SIGKILL);
    p.waitForFinished(2000);
    return ms;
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
    std::vector<double> program, bare;
    for (int i = 0; i < rounds; ++i) {
        // Alternate, so both see the same machine state.
        const double a = timeOnce(TV_RUNNER_PATH, {});
        const double b = timeOnce(QCoreApplication::applicationFilePath(), {"--bare"});
        if (a >= 0)
            program.push_back(a);
        if (b >= 0)
            bare.push_back(b);
    }
    const double mp = median(program), mb = median(bare);
    std::printf("starts: %zu program, %zu bare window\n", program.size(), bare.size());
    std::printf("median to first frame: tarnvoxel %.1f ms, bare Qt window %.1f ms, ratio %.2f\n", mp, mb,
                mb > 0 ? mp / mb : 0.0);
    return (mp < 0 || mb < 0) ? 1 : 0;
}
