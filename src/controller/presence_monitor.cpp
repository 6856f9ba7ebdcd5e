// The device presence monitor and the device-info command.
#include <array>
#include <cstdio>

#include "bytes/little_endian.h"
#include "controller/update_controller.h"
#include "timing/clock.h"

namespace kzisp {

namespace {

constexpr int kSettleMs = 3000;  // lets a freshly plugged device finish enumerating
constexpr std::array<uint8_t, 9> kDeviceInfoRequest{0xAA, 0x55, 0xA5, 0x5A, 0xFF,
                                                    0x00, 0x33, 0x01, 0x00};

}  // namespace

void UpdateController::deviceChanged(DeviceChange /*change*/) {
    if (!settings_.deviceChangeCheck()) return;
    // The worker owns the device table in every mode until its result is handled.
    if (updateOrSearchBlocked()) return;
    // Until the check has decided, what Start would act on is the device that was there
    // before the change: a device already up to date could be programmed again.
    if (presenceChecksPending_++ == 0) messageBeforeCheck_ = message_;
    applyStartEnabled();
    showMessage(setting(UiKey::ISPProgramText));
    window_.runAfter(kSettleMs, [this] {
        --presenceChecksPending_;
        // A Start while the device settled owns the device table now; Start goes back to
        // what was decided before this change.
        if (!updateOrSearchBlocked()) checkPresence();
        // A later change still waiting keeps what this check decided, if it keeps the line.
        if (presenceChecksPending_ > 0) messageBeforeCheck_ = message_;
        applyStartEnabled();
    });
}

void UpdateController::checkPresence() {
    setReportSizeFor(lookupChipIndex(chipName_));
    if (!findTargetDevice()) {
        showMessage(setting(UiKey::DeviceDisconnectText));
        startWanted_ = false;
        // "Disconnected" is not the whole truth for a device this user may not open.
        if (const std::string hint = lockedDeviceHint(); !hint.empty()) window_.appendLog(hint);
        return;
    }
    if (!settings_.programOneTime()) {
        startWanted_ = true;
        showMessage(setting(UiKey::DeviceConnectText));
        return;
    }
    if (static_cast<int64_t>(table_.lastMatchVersion()) >= settings_.curVersion()) {
        startWanted_ = false;
        showMessage(fwUpdatedNotice_ ? messageBeforeCheck_ : setting(UiKey::ISPFWUpdatedMsg));
    } else if (!programmedOnce_) {
        startWanted_ = true;
        showMessage(setting(UiKey::DeviceConnectText));
    } else {
        // Start stays as the update left it, and so does the line.
        showMessage(messageBeforeCheck_);
    }
}

void UpdateController::setStartEnabled(bool enabled) {
    startWanted_ = enabled;
    applyStartEnabled();
}

void UpdateController::applyStartEnabled() {
    window_.enableStart(startWanted_ && presenceChecksPending_ == 0);
}

void UpdateController::showMessage(std::string_view text) {
    message_ = text;
    window_.setMessage(text);
}

void UpdateController::queryDeviceInfo() {
    if (!embeddedMode_) return;
    // The request goes to entry 0 of the table a worker may be using.
    if (worker_.joinable()) return;
    setReportSizeFor(lookupChipIndex(chipName_));
    if (findTargetDevice() && readDeviceInfo()) return;
    deviceInfo_ = {};
    window_.showDeviceInfo(deviceInfo_);
}

bool UpdateController::readDeviceInfo() {
    const DeviceIdTexts ids = window_.deviceIds();
    const std::string vidText = "0x" + ids.vid;
    const std::string pidText = "0x" + ids.pid;
    std::array<uint8_t, 64> request{};
    std::copy(kDeviceInfoRequest.begin(), kDeviceInfoRequest.end(), request.begin());
    if (!table_.setFeature(0, request)) return false;
    clock_.delayMs(10);
    std::array<uint8_t, 64> reply{};
    if (!table_.getFeature(0, reply)) return false;
    std::array<char, 16> rev{};
    std::snprintf(rev.data(), rev.size(), "0x%02X", unsigned{loadLe16(reply, 0)});
    deviceInfo_ = {vidText, pidText, rev.data()};
    window_.showDeviceInfo(deviceInfo_);
    return true;
}

}  // namespace kzisp
