// The program the user starts: prepares the process and runs the main window until it is gone.
#include "runner/QtEngine.h"
#include "runner/QtOs.h"
#include "runner/Runner.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false); // the main window's destruction ends the loop
    runner::QtOs os(argc, argv);
    runner::QtEngine engine(os, QCoreApplication::applicationDirPath());
    return runner::run(os, engine);
}
