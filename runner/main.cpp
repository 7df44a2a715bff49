// The program the user starts: prepares the process and runs the main window until it is gone.
#include "runner/QtEngine.h"
#include "runner/QtOs.h"
#include "runner/Runner.h"

#include <QApplication>
#include <QFontDatabase>
#include <fontconfig/fontconfig.h>
#include <future>
#include <thread>

int main(int argc, char** argv)
{
    // The font list is read on a thread of its own while the application object is made, the application library
    // loads and it builds its first page: its first measured text would otherwise wait for it. fontconfig's
    // configuration, the larger part, needs nothing of Qt and is read at once (Qt's own call to it then finds it
    // done); Qt's list of the installed faces needs the application object.
    std::promise<void> appMade;
    std::jthread fontList([made = appMade.get_future()] {
        FcInit();
        made.wait();
        QFontDatabase::hasFamily(QString()); // any name does; the call reads the list
    });
    QApplication app(argc, argv);
    appMade.set_value();
    QApplication::setQuitOnLastWindowClosed(false); // the main window's destruction ends the loop
    runner::QtOs os(argc, argv);
    runner::QtEngine engine(os, QCoreApplication::applicationDirPath());
    return runner::run(os, engine);
}
