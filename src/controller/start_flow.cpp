// The Start button and the worker's result.
#include "controller/update_controller.h"
#include "engine/password_bcd.h"
#include "preparation/job_image.h"
#include "settings/rolling_code.h"
#include "settings/rolling_code_writable.h"
#include "timing/clock.h"

namespace kzisp {

namespace {

constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kRed{255, 0, 0};
constexpr std::string_view kNoFirmwareLoadedMessage =
    "No firmware is loaded. Press Load File and choose the firmware for the chip first.";

}  // namespace

void UpdateController::startUpdate() {
    // A device change is still settling: the device Start would find is not yet known.
    if (presenceChecksPending_ > 0) return;
    const bool oneTimeWatch = settings_.deviceChangeCheck() && settings_.programOneTime();
    if (oneTimeWatch) {
        programmedOnce_ = true;
        setStartEnabled(false);
    }
    // A second Start while a worker runs would refill the job it is reading.
    if (updateOrSearchBlocked()) return;
    // A refused or never-chosen file leaves nothing to program: erasing the chip and
    // writing a blank image would end in "success".
    if (!controls_.imageLoaded) {
        window_.appendLog(kNoFirmwareLoadedMessage);
        window_.messageBox(kNoFirmwareLoadedMessage, "Error", BoxStyle::Ok);
        return;
    }
    window_.setProgressColor(kGreen);
    uint32_t recordIndex = lookupChipIndex(embeddedMode_ ? chipName_ : chipListSelection_);
    if (!checkPassword()) {
        window_.messageBox(kWrongPasswordFormatMessage, "Error", BoxStyle::Ok);
        return;
    }
    clock_.delayMs(200);
    setReportSizeFor(recordIndex);
    if (!findTargetDevice()) {
        // A device that is there but locked away from this user is the usual cause on
        // Linux; the box says how to fix it under its usual text.
        std::string text = "Can't Find USB HID Device!!";
        if (const std::string hint = lockedDeviceHint(); !hint.empty()) {
            window_.appendLog(hint);
            text += "\n\n" + hint;
        }
        window_.messageBox(text, "Error", BoxStyle::Ok);
        return;
    }
    if (!confirmAndPrepare(recordIndex)) return;

    savedControls_ = controls_;
    controls_ = ControlState{};
    applyControlState();
    if (!embeddedMode_) chipName_ = chipListSelection_;
    fillJob(lookupChipIndex(chipName_));
    showMessage(setting(UiKey::ISPStartMSG));
    window_.appendLog(setting(UiKey::ISPStartMSG));
    // Every mode marks the run busy until its result has been handled, ProgramOneTime
    // included: the worker owns the device table and the job until then.
    if (!settings_.programOneTime()) busy_ = true;
    host_.beginRun();
    worker_ = startUpdateThread(engine_, job_);
}

// Steps between the device search and the job: the special device's chip, the device
// list, the rolling code. False when the run must not start.
bool UpdateController::confirmAndPrepare(uint32_t& recordIndex) {
    if (!specialDevices_.empty()) {
        recordIndex = lookupChipIndex(chipName_);
        setReportSizeFor(recordIndex);
    }
    if (table_.deviceCount() > 1) {
        if (!window_.runDeviceList(table_)) return false;
        clock_.delayMs(250);
    }
    const bool wanted = window_.rollingCodeChecked();
    rollingCodeEnabled_ =
        rollingCodeActiveAtStart(embeddedMode_, recordIndex, wanted, rollingCheckPassed_);
    // Serials were asked for and the file was refused at load: programming without one
    // would hand out a chip with no serial (or the firmware's blank) as if it had one.
    if (!rollingCodeRefusal_.empty() &&
        rollingCodeActiveAtStart(embeddedMode_, recordIndex, wanted, true)) {
        refuseRollingCode(rollingCodeRefusal_);
        return false;
    }
    if (!rollingCodeEnabled_) return true;
    // A serial goes into a chip only when the file can take the next one: found read-only
    // after the update, it would hand the same serial to the next chip.
    if (std::string error; !rollingCodeWritable(rollingCodeFile_, error)) {
        window_.appendLog(error);
        window_.messageBox(error, setting(UiKey::ISPTitle), BoxStyle::OkStop);
        return false;
    }
    // A code that no longer fits its field must not be cut into a chip's serial number.
    if (const std::optional<std::string> refusal =
            applyRollingCode(rollingCodeFile_, recordIndex, *image_)) {
        refuseRollingCode(*refusal);
        return false;
    }
    return true;
}

void UpdateController::fillJob(uint32_t recordIndex) {
    job_ =
        prepareUpdateJob(recordIndex, *image_,
                         {isp_, host_, targetDevice(), clock_, foundVid_, foundPid_,
                          passwordBcd_.data(), codeSecurityLevel_, setting(UiKey::CheckDeviceCmd)});
}

void UpdateController::finishUpdate(const UpdateResult& result) {
    // The worker posts this as its last act; joining makes its writes ours.
    if (worker_.joinable()) worker_.join();
    const bool ok = result.success;
    if (result.stage) savedControls_.stage = *result.stage;
    controls_ = savedControls_;
    if (rollingCodeEnabled_ && ok) {
        std::string error;
        // Telling the user matters: the next chip would otherwise get the same serial.
        if (!advanceRollingCode(rollingCodeFile_, job_.record->id, error))
            window_.messageBox(error, setting(UiKey::ISPTitle), BoxStyle::OkStop);
    }
    clock_.delayMs(500);
    applyControlState();
    showResult(ok);
    window_.focus();
    busy_ = false;
    if (exitPending_) closeAfterExit();
}

void UpdateController::showResult(bool ok) {
    const std::string& text = setting(ok ? UiKey::ISPSuccessMSG : UiKey::ISPFailMSG);
    window_.appendLog(text);
    showMessage(text);
    if (!ok) window_.setProgressColor(kRed);
    if (settings_.showMessageBox())
        window_.messageBox(text, setting(UiKey::ISPTitle), ok ? BoxStyle::Ok : BoxStyle::OkStop);
    if (settings_.programOneTime() && settings_.closesAfter(ok) && !exitPending_) {
        window_.closeWindow();
    }
}

}  // namespace kzisp
