// Start-up and shutdown of the main dialog.
#include "controller/update_controller.h"
#include "image/embedded_package.h"
#include "settings/settings_package.h"

namespace kzisp {

namespace {

constexpr std::array<int, 25> kHiddenAtStart{kIdPasswordLabel,
                                             kIdVidLabel,
                                             kIdPidLabel,
                                             kIdPassword,
                                             kIdVid,
                                             kIdPid,
                                             kIdEnableRollingCode,
                                             kIdSetRollingCode,
                                             kIdCodeSecurityGroup,
                                             kIdCs0,
                                             kIdCs1,
                                             kIdCs2,
                                             kIdCs3,
                                             kIdVersionLabel,
                                             kIdStage,
                                             kIdInfoVidLabel,
                                             kIdInfoPidLabel,
                                             kIdInfoRevLabel,
                                             kIdInfoVid,
                                             kIdInfoPid,
                                             kIdInfoRev,
                                             kIdLog,
                                             kIdDeviceInfo,
                                             kIdButton1,
                                             kIdButton2};
constexpr std::array<int, 4> kCodeSecurityRadios{kIdCs0, kIdCs1, kIdCs2, kIdCs3};

}  // namespace

bool UpdateController::OnInitDialog() {
    window_.setChecked(kIdIspDevice, true);
    window_.setText(kIdVid, kDefaultPackageVid);
    window_.setText(kIdPid, kDefaultPackagePid);
    controls_ = kStartupControls;
    ApplyUiState();
    window_.setText(kIdPassword, kDefaultPackagePassword);

    embeddedMode_ = false;
    loadEmbeddedPackage();
    if (embeddedMode_) window_.show(kIdLoadFile, false);
    for (int id : {kIdChipNameLabel, kIdChecksumLabel, kIdBuildTimeLabel}) window_.show(id, false);

    window_.enable(kIdEnableRollingCode, false);
    window_.enable(kIdSetRollingCode, false);
    window_.setChecked(kIdCs0, true);
    for (int id : kCodeSecurityRadios) window_.enable(id, false);
    for (int id : kHiddenAtStart) window_.show(id, false);

    window_.applySkin(settings_);
    // Without the monitor nothing else would ever enable Start.
    if (!settings_.deviceChangeCheck()) window_.enable(kIdStart, true);
    if (settings_.acPowerCheck() && !CheckAcPower()) return false;
    OnDeviceChange(kDeviceArrival);
    return true;
}

void UpdateController::loadEmbeddedPackage() {
    // A plain program carries no package and works from files.
    if (resources_ == nullptr) return;
    const EmbeddedPackage package = LoadEmbeddedPackage(*resources_, *image_);
    chipName_ = package.chipName;
    if (!package.embeddedMode) return;
    codeSecurityLevel_ = package.codeSecurityLevel;
    window_.setText(kIdPassword, package.password);
    window_.setText(kIdVid, package.vid);
    window_.setText(kIdPid, package.pid);
    if (package.settingsZip) readSettingsPackage(*package.settingsZip);
    controls_.imageLoaded = true;
    ApplyUiState();
    embeddedMode_ = true;
}

void UpdateController::readSettingsPackage(std::span<const uint8_t> zip) {
    std::string reason;
    // Without a folder that is ours alone the package is not written anywhere.
    if (!tempFolder_.ensure(reason)) return;
    const SettingsPackageResult extracted = ExtractSettingsPackage(zip, tempFolder_.path());
    if (!extracted.extracted) return;
    settings_ = LoadUiSettings(extracted.paths.settingsFolder, extracted.paths.settingsFile);
    applySettingsTexts();
    specialDevices_ =
        ReadSpecialDevices(extracted.paths.settingsFolder, extracted.paths.settingsFile, sink_,
                           setting(UiKey::ISPTitle));
}

// The settings that are shown at once when read.
void UpdateController::applySettingsTexts() {
    window_.setText(kIdTitle, setting(UiKey::ISPTitle));
    window_.setText(kIdWarning, setting(UiKey::ISPWarningMSG));
    window_.setText(kIdWarning2, setting(UiKey::ISPWarningMSG2));
    window_.setText(kIdDeviceInfo, setting(UiKey::DeviceButtonString));
    window_.setText(kIdMessage, setting(UiKey::ISPProgramText));
}

bool UpdateController::CheckAcPower() {
    while (power_.acLineStatus() != 1) {
        const BoxAnswer answer = window_.messageBox(setting(UiKey::ACPowerCheckWarningMsg),
                                                    setting(UiKey::ISPTitle), BoxStyle::OkCancel);
        if (answer != BoxAnswer::Ok) {
            window_.endDialog(1);
            return false;
        }
    }
    return true;
}

void UpdateController::OnExit() {
    if (exitPending_) return;
    broadcaster_.broadcast(1, 0);
    // Closing under a running worker would free what it is using: the dialog ends when its
    // result arrives, and the window keeps serving messages until then.
    if (worker_.joinable()) {
        exitPending_ = true;
        return;
    }
    window_.endDialog(1);
}

void UpdateController::OnDestroy() {
    if (worker_.joinable()) worker_.join();
    specialDevices_.clear();
    // The extracted tree goes; the zip file stays, as it always has.
    DeleteFolder(tempFolder_.extractionFolder(), true);
}

}  // namespace kzisp
