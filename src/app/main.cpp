// kzisp: the updater window. KZISP_SIMULATE=CHIP[:options] runs it on a simulated device.
#include <QApplication>

#include "app/ckzm30110_ispapp.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("kzisp");
    kzisp::CKZM30110_ISPApp theApp;
    theApp.InitInstance();
    return theApp.exitCode();
}
