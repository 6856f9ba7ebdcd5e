#include "app/display_check.h"

#include <QtGlobal>
#include <cstdlib>
#include <iostream>

namespace kzisp {

namespace {

bool isSet(const char* name) {
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as unset.
    return value != nullptr && *value != '\0';
}

// Null when Qt's default handler was in place, which is why the call below is guarded.
QtMessageHandler qtHandlerBefore = nullptr;

void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        // Qt's warnings before the failure name the display or plugin that did not work.
        if (qtHandlerBefore != nullptr) qtHandlerBefore(type, context, message);
        return;
    }
    const char* display = std::getenv("DISPLAY");
    std::string reason = "Qt could not start a platform plugin";
    if (display != nullptr && *display != '\0')
        reason += " on the display DISPLAY=" + std::string(display);
    reason += " (its messages are above)";
    std::cerr << noDisplayAdvice(reason) << std::flush;
    // Qt is half built and would abort on return: nothing of the program exists yet.
    std::_Exit(kExitNoDisplay);
}

}  // namespace

std::string missingDisplayReason() {
    // Any one of the three is enough. Whether the named display actually works is not tested here;
    // that failure is left to onQtMessage.
    if (isSet("DISPLAY") || isSet("WAYLAND_DISPLAY") || isSet("QT_QPA_PLATFORM")) return {};
    return "no display is set (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are all empty)";
}

std::string noDisplayAdvice(const std::string& reason) {
    return "kzisp: the window cannot open: " + reason +
           ".\n"
           "Run kzisp in a desktop session, or where there is none:\n"
           "  xvfb-run kzisp                    on a virtual X display (package xvfb)\n"
           "  QT_QPA_PLATFORM=offscreen kzisp   drawn without any display, shown nowhere\n"
           "For scripts and production lines, kzisp-cli makes the same updates without a "
           "window.\n";
}

void catchPlatformFailure() {
    qtHandlerBefore = qInstallMessageHandler(onQtMessage);
}

void releasePlatformFailure() {
    qInstallMessageHandler(qtHandlerBefore);
    qtHandlerBefore = nullptr;
}

}  // namespace kzisp
