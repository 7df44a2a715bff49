// The program the user starts: prepares the process and runs the main window until it is gone.
#include "runner/QtEngine.h"
#include "runner/QtOs.h"
#include "runner/Runner.h"

#include <QApplication>
#include <QFontDatabase>
#include <thread>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The font list (fontconfig's configuration and every installed face) is read on a thread of its own while the
    // application library loads and builds its first page: its first measured text would otherwise wait for it.
    // Any name does; the call reads the list.
    std::jthread fontList([] { QFontDatabase::hasFamily(QString()); });
    QApplication::setQuitOnLastWindowClosed(false); // the main window's destruction ends the loop
    runner::QtOs os(argc, argv);
    runner::QtEngine engine(os, QCoreApplication::applicationDirPath());
    return runner::run(os, engine);
}
