// kzisp: the updater window. KZISP_SIMULATE=CHIP[:options] runs it on a simulated device.
#include <QApplication>
#include <iostream>

#include "app/display_check.h"
#include "app/updater_app.h"

int main(int argc, char** argv) {
    if (const std::string reason = kzisp::missingDisplayReason(); !reason.empty()) {
        std::cerr << kzisp::noDisplayAdvice(reason);
        return kzisp::kExitNoDisplay;
    }
    kzisp::catchPlatformFailure();
    QApplication application(argc, argv);
    kzisp::releasePlatformFailure();
    QApplication::setApplicationName("kzisp");
    return kzisp::UpdaterApp().run();
}
