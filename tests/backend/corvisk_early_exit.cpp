// A host that starts the backend library and ends while the backend's thread is still starting (seeding the
// demo world, say): how the window's process ends when the user closes it at once. Usage: LIBRARY DELAY_MS
#include <QCoreApplication>
#include <QLibrary>
#include <QThread>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    QLibrary lib(QString::fromLocal8Bit(argv[1]));
    lib.setLoadHints(QLibrary::PreventUnloadHint);
    auto start = lib.load() ? reinterpret_cast<void (*)()>(lib.resolve("start")) : nullptr;
    if (!start) {
        std::fprintf(stderr, "no backend library: %s\n", qPrintable(lib.errorString()));
        return 2;
    }
    start();
    QThread::msleep(std::strtoul(argv[2], nullptr, 10));
    return 0;
}
