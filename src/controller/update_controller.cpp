#include "controller/update_controller.h"

#include <optional>

#include "engine/password_bcd.h"
#include "engine/target_search.h"
#include "hid/locked_interfaces.h"
#include "image/embedded_package.h"
#include "preparation/special_device_search.h"
#include "settings/ini_file.h"

namespace kzisp {

namespace {

// An edit's text read as hexadecimal, as the "0x" prefix makes the conversion do.
std::optional<uint16_t> hexEditValue(const std::string& text) {
    const std::optional<int64_t> value = parseNumberText("0x" + text);
    if (!value || *value < 0 || *value > 0xFFFF) return std::nullopt;
    return static_cast<uint16_t>(*value);
}

}  // namespace

UpdateController::UpdateController(ControllerServices services)
    : window_(services.window),
      clock_(services.clock),
      broadcaster_(services.broadcaster),
      power_(services.power),
      tempFolder_(std::move(services.tempFolder)),
      resources_(services.resources),
      appTitle_(std::move(services.appTitle)),
      table_(&services.backend, HidDeviceTable::kDeviceListLimit),
      isp_(device_, services.clock),
      image_(std::make_unique<FirmwareImage>()),
      settings_(startupUiSettings()) {}

UpdateController::~UpdateController() {
    // The worker uses this object until its last act; never pull it from under it.
    if (worker_.joinable()) worker_.join();
}

void UpdateController::applyControlState() {
    window_.showStage(controls_.stage);
    // Without an image the rolling code has nothing to go into; with one, a sound
    // rolling-code file enables it, and otherwise it stays as the loader left it.
    if (!controls_.imageLoaded) {
        window_.enableRollingCode(false);
    } else if (rollingCodeEnabled_) {
        window_.enableRollingCode(true);
    }
    window_.enableLoadFile(controls_.loadFileEnabled);
    window_.enablePassword(controls_.passwordEnabled);
    window_.enableDeviceTypeChoice(controls_.deviceTypeEnabled);
    window_.enableDeviceIds(controls_.deviceIdsEnabled);
}

// The ISP device has the IDs of the application firmware as it ships.
void UpdateController::chooseIspDevice() {
    window_.setDeviceIds(kDefaultPackageVid, kDefaultPackagePid);
    controls_.deviceIdsEnabled = false;
    applyControlState();
}

void UpdateController::chooseCustomerDevice() {
    controls_.deviceIdsEnabled = true;
    applyControlState();
}

bool UpdateController::checkPassword() {
    const std::string text = window_.password();
    const PasswordError error = packPasswordBcd(text, passwordBcd_);
    if (error == PasswordError::None) return true;
    window_.messageBox(passwordErrorMessage(error), appTitle_, BoxStyle::OkExclamation);
    return false;
}

const ChipRecord* UpdateController::bootLoaderRecordFor(std::string_view chip) const {
    uint32_t index = 0;
    if (!settings_.checkBootLoaderId() || !findChipName(chip, index)) return nullptr;
    return &kChipRecords.at(index);
}

bool UpdateController::findTargetDevice() {
    searchedIds_.clear();
    if (!specialDevices_.empty()) return findSpecialDevice();
    const DeviceIdTexts ids = window_.deviceIds();
    const std::optional<uint16_t> vid = hexEditValue(ids.vid);
    const std::optional<uint16_t> pid = hexEditValue(ids.pid);
    if (!vid || !pid) return false;
    const ChipRecord* boot = bootLoaderRecordFor(chipName_);
    addSearchedIds(searchedIds_, {*vid, *pid}, boot);
    TargetIds found;
    if (!kzisp::findTargetDevice(table_, {*vid, *pid}, boot, found)) return false;
    foundVid_ = found.vid;
    foundPid_ = found.pid;
    return true;
}

bool UpdateController::findSpecialDevice() {
    const SpecialDeviceSearch search = searchSpecialDevices(
        table_, specialDevices_, settings_.checkBootLoaderId(), *image_, setting(UiKey::ISPTitle));
    searchedIds_ = search.searchedIds;
    if (search.entry == nullptr) return false;
    foundVid_ = search.found.vid;
    foundPid_ = search.found.pid;
    showMessages(search.messages);
    chipName_ = search.load.chipName;
    if (search.load.codeSecurityLevel) codeSecurityLevel_ = *search.load.codeSecurityLevel;
    return search.load.ok;
}

void UpdateController::showMessages(const std::vector<UserMessage>& messages) {
    for (const UserMessage& message : messages)
        window_.messageBox(message.text, message.caption, BoxStyle::Ok);
}

std::string UpdateController::lockedDeviceHint() {
    HidBackend* backend = table_.backend();
    if (backend == nullptr) return {};
    const std::vector<LockedInterface> locked = findLockedInterfaces(*backend, searchedIds_);
    return locked.empty() ? std::string() : lockedInterfaceHint(locked.front());
}

HidDevice& UpdateController::targetDevice() {
    table_.target(device_);
    return device_;
}

void UpdateController::setReportSizeFor(uint32_t recordIndex) {
    table_.setReportSize(static_cast<uint32_t>(kChipRecords.at(recordIndex).reportSize));
}

void UpdateController::restoreSavedControls() {
    // Another process may ask this at any time; while a worker runs the controls must stay
    // disabled until the result, which also brings the stage the run reached.
    if (worker_.joinable()) return;
    controls_ = savedControls_;
    applyControlState();
}

void UpdateController::noteFirmwareUpdated() {
    fwUpdatedNotice_ = true;
}

void UpdateController::WorkerHost::setProgress(int position) {
    owner_.window_.workerProgress(position);
}

void UpdateController::WorkerHost::setStage(UpdateStage stage) {
    // Erasing and programming are what the stage label keeps once the result is in.
    if (stage == UpdateStage::ChipErasing || stage == UpdateStage::Programming)
        reachedStage_ = stage;
    owner_.window_.workerStage(stage);
}

MessageBoxAnswer UpdateController::WorkerHost::messageBox(std::string_view text,
                                                          std::string_view caption,
                                                          MessageBoxButtons buttons) {
    return owner_.window_.workerMessageBox(text, caption, buttons);
}

void UpdateController::WorkerHost::broadcastStatus(Family64Status status) {
    owner_.broadcaster_.broadcast(static_cast<uint32_t>(status), 0);
}

void UpdateController::WorkerHost::stepFailed(const FailureDetail& detail) {
    // Read on the UI thread only after the worker has been joined.
    owner_.lastFailure_ = detail;
}

void UpdateController::WorkerHost::jobFinished(bool success) {
    UpdateController& owner = owner_;
    owner.window_.postToWindow(
        [&owner, result = UpdateResult{success, reachedStage_}] { owner.finishUpdate(result); });
}

}  // namespace kzisp
