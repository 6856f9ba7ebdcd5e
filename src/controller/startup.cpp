// Start-up and shutdown of the updater window.
#include "controller/update_controller.h"
#include "image/embedded_package.h"
#include "preparation/package_settings.h"
#include "settings/settings_package.h"

namespace kzisp {

bool UpdateController::startUp() {
    window_.selectIspDevice();
    window_.setDeviceIds(kDefaultPackageVid, kDefaultPackagePid);
    controls_ = kStartupControls;
    applyControlState();
    window_.setPassword(kDefaultPackagePassword);

    embeddedMode_ = false;
    loadEmbeddedPackage();
    if (embeddedMode_) window_.showLoadFile(false);

    window_.enableRollingCode(false);
    window_.selectSecurityLevel(0);
    window_.enableSecurityChoice(false);
    window_.hideDeveloperControls();

    window_.applySkin(settings_);
    // Without the monitor nothing else would ever enable Start; with it, the first check
    // decides, and until then there is no device to start on.
    setStartEnabled(!settings_.deviceChangeCheck());
    if (settings_.acPowerCheck() && !waitForMainsPower()) return false;
    deviceChanged(DeviceChange::Arrived);
    return true;
}

void UpdateController::loadEmbeddedPackage() {
    // A plain program carries no package and works from files.
    if (resources_ == nullptr) return;
    const EmbeddedPackage package = kzisp::loadEmbeddedPackage(*resources_, *image_);
    chipName_ = package.chipName;
    if (!package.embeddedMode) return;
    codeSecurityLevel_ = package.codeSecurityLevel;
    window_.setPassword(package.password);
    window_.setDeviceIds(package.vid, package.pid);
    if (package.settingsZip) readSettingsPackage(*package.settingsZip);
    controls_.imageLoaded = true;
    applyControlState();
    embeddedMode_ = true;
}

void UpdateController::readSettingsPackage(std::span<const uint8_t> zip) {
    std::string reason;
    // Without a folder that is ours alone the package is not written anywhere.
    if (!tempFolder_.ensure(reason)) return;
    PackageSettings package = readPackageSettings(zip, tempFolder_.path());
    if (!package.read) return;
    settings_ = std::move(package.ui);
    applySettingsTexts();
    specialDevices_ = std::move(package.specialDevices);
    showMessages(package.messages);
    // A value with no number in it counts as 0 without a word from the reader: say so.
    for (const std::string& note : package.unreadableValues) window_.appendLog(note);
}

// The settings that are shown at once when read.
void UpdateController::applySettingsTexts() {
    window_.setTitle(setting(UiKey::ISPTitle));
    window_.setWarnings(setting(UiKey::ISPWarningMSG), setting(UiKey::ISPWarningMSG2));
    window_.setDeviceInfoButtonText(setting(UiKey::DeviceButtonString));
    showMessage(setting(UiKey::ISPProgramText));
}

bool UpdateController::waitForMainsPower() {
    while (power_.powerSource() != PowerSource::Mains) {
        const BoxAnswer answer = window_.messageBox(setting(UiKey::ACPowerCheckWarningMsg),
                                                    setting(UiKey::ISPTitle), BoxStyle::OkCancel);
        if (answer != BoxAnswer::Ok) {
            window_.closeWindow();
            return false;
        }
    }
    return true;
}

void UpdateController::requestExit() {
    if (exitPending_) return;
    // Closing under a running worker would free what it is using: the window ends when its
    // result arrives, and keeps serving events until then. Listeners hear "closed" only
    // then, never while the chip is still being written.
    if (worker_.joinable()) {
        exitPending_ = true;
        return;
    }
    closeAfterExit();
}

void UpdateController::closeAfterExit() {
    broadcaster_.broadcast(kWindowClosedCode, 0);
    window_.closeWindow();
}

void UpdateController::shutDown() {
    if (worker_.joinable()) worker_.join();
    specialDevices_.clear();
    // The extracted tree goes; the zip file stays, as it always has.
    deleteFolder(tempFolder_.extractionFolder(), true);
}

}  // namespace kzisp
