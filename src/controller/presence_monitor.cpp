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
constexpr std::array<int, 3> kInfoEdits{kIdInfoVid, kIdInfoPid, kIdInfoRev};

}  // namespace

int UpdateController::OnDeviceChange(uint32_t event) {
    if (!settings_.deviceChangeCheck()) return 1;
    if (event != kDeviceArrival && event != kDeviceRemoval) return 1;
    // The worker owns the device table in every mode until its result is handled.
    if (updateOrSearchBlocked()) return 1;
    clock_.DelayMs(kSettleMs);
    setReportSizeFor(LookupChipIndex(chipName_));
    if (!FindTargetDevice()) {
        window_.setText(kIdMessage, setting(UiKey::DeviceDisconnectText));
        window_.enable(kIdStart, false);
        // "Disconnected" is not the whole truth for a device this user may not open.
        if (const std::string hint = lockedDeviceHint(); !hint.empty()) window_.appendLog(hint);
        return 1;
    }
    if (!settings_.programOneTime()) {
        window_.enable(kIdStart, true);
        window_.setText(kIdMessage, setting(UiKey::DeviceConnectText));
        return 1;
    }
    if (static_cast<int64_t>(table_.lastMatchVersion()) >= settings_.curVersion()) {
        window_.enable(kIdStart, false);
        if (!fwUpdatedNotice_) window_.setText(kIdMessage, setting(UiKey::ISPFWUpdatedMsg));
    } else if (!programmedOnce_) {
        window_.enable(kIdStart, true);
        window_.setText(kIdMessage, setting(UiKey::DeviceConnectText));
    }
    return 1;
}

void UpdateController::OnGetDeviceInfo() {
    if (!embeddedMode_) return;
    // The request goes to entry 0 of the table a worker may be using.
    if (worker_.joinable()) return;
    setReportSizeFor(LookupChipIndex(chipName_));
    if (FindTargetDevice() && ReadDeviceInfo()) return;
    deviceInfo_ = {};
    for (int id : kInfoEdits) window_.setText(id, "");
}

bool UpdateController::ReadDeviceInfo() {
    const std::string vidText = "0x" + window_.text(kIdVid);
    const std::string pidText = "0x" + window_.text(kIdPid);
    std::array<uint8_t, 64> request{};
    std::copy(kDeviceInfoRequest.begin(), kDeviceInfoRequest.end(), request.begin());
    if (!table_.setFeature(0, request)) return false;
    clock_.DelayMs(10);
    std::array<uint8_t, 64> reply{};
    if (!table_.getFeature(0, reply)) return false;
    std::array<char, 16> rev{};
    std::snprintf(rev.data(), rev.size(), "0x%02X", unsigned{loadLe16(reply, 0)});
    deviceInfo_ = {vidText, pidText, rev.data()};
    for (std::size_t i = 0; i < kInfoEdits.size(); ++i)
        window_.setText(kInfoEdits[i], deviceInfo_[i]);
    return true;
}

}  // namespace kzisp
