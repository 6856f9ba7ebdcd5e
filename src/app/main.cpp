// kzisp: the updater window. KZISP_SIMULATE=CHIP[:options] runs it on a simulated device.
#include <QApplication>

#include "app/updater_app.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("kzisp");
    return kzisp::UpdaterApp().run();
}
