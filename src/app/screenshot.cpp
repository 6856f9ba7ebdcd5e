#include "app/screenshot.h"

#include <QPixmap>
#include <QTimer>
#include <cstdlib>
#include <string>

#include "ui/main_window/ckzm30110_ispdlg.h"

namespace kzisp {

namespace {

constexpr int kSettleMs = 400;
constexpr int kPollMs = 100;

void GrabAndEnd(CKZM30110_ISPDlg& dialog, const QString& path) {
    dialog.grab().save(path);
    dialog.done(0);
}

// Waits for the update to end, then for its result to be painted.
void GrabWhenIdle(CKZM30110_ISPDlg& dialog, const QString& path) {
    if (dialog.controller().updateRunning()) {
        QTimer::singleShot(kPollMs, &dialog, [&dialog, path] { GrabWhenIdle(dialog, path); });
        return;
    }
    QTimer::singleShot(kSettleMs, &dialog, [&dialog, path] { GrabAndEnd(dialog, path); });
}

}  // namespace

void ArmScreenshot(CKZM30110_ISPDlg& dialog) {
    const char* file = std::getenv("KZISP_SCREENSHOT");
    if (file == nullptr || *file == '\0') return;
    const QString path = QString::fromLocal8Bit(file);
    const char* start = std::getenv("KZISP_SCREENSHOT_START");
    const bool pressStart = start != nullptr && std::string(start) == "1";
    // Boxes would wait for a user who is not there: they are answered OK and logged.
    dialog.setBoxResponder(
        [](std::string_view, std::string_view, BoxStyle) { return BoxAnswer::Ok; });
    QTimer::singleShot(kSettleMs, &dialog, [&dialog, path, pressStart] {
        if (!pressStart) return GrabAndEnd(dialog, path);
        // A package that closes the window after its result is pictured as it closes.
        QObject::connect(&dialog, &QDialog::finished, &dialog,
                         [&dialog, path] { dialog.grab().save(path); });
        dialog.controller().OnStart();
        GrabWhenIdle(dialog, path);
    });
}

}  // namespace kzisp
