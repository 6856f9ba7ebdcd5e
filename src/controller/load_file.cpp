// The Load File flows (chip list, file chooser, the readers, the rolling-code check) and
// Set Rolling Code.
#include "controller/update_controller.h"
#include "files/path_text.h"
#include "image/qfw_reader.h"
#include "preparation/firmware_format.h"
#include "preparation/rolling_code_beside.h"
#include "settings/rolling_code.h"

namespace kzisp {

namespace {

FileDialogSpec qfwDialog() {
    return {"*.QFW", {{"QFW Files (*.QFW)", "*.QFW"}, {"All Files (*.*)", "*.*"}}};
}

FileDialogSpec hexBinDialog() {
    return {"", {{"*.hex,*.bin", "*.hex;*.bin"}}};
}

}  // namespace

void UpdateController::loadFirmware() {
    // The image and the chip records belong to a running worker.
    if (worker_.joinable()) return;
    const std::optional<std::string> chosen = window_.runChipList();
    if (!chosen) return;
    const uint32_t index = lookupChipIndex(*chosen);
    const FirmwareFormat format = kChipRecords.at(index).firmwareFormat;
    // The file is read into a copy: a file that is refused, or names another chip, leaves
    // the firmware and the chip of the last good load exactly as they were, so Start never
    // programs a half-read image or one chip's firmware into another.
    auto candidate = std::make_unique<FirmwareImage>(*image_);
    std::optional<std::filesystem::path> loaded;
    if (format == FirmwareFormat::Qfw) loaded = loadQfwFile(*chosen, *candidate);
    if (format == FirmwareFormat::HexOrBin) loaded = loadHexOrBinFile(index, *candidate);
    if (!loaded) return;
    *image_ = *candidate;
    chipListSelection_ = *chosen;
    chipName_ = *chosen;
    takeRollingCodeCheck(*loaded, index);
    setImageLoaded(true);
    // HEX and BIN firmware carries no password; it takes a code security level instead.
    if (format == FirmwareFormat::HexOrBin) {
        window_.showPassword(false);
        window_.enableSecurityChoice(true);
    }
}

void UpdateController::setImageLoaded(bool loaded) {
    controls_.imageLoaded = loaded;
    applyControlState();
}

void UpdateController::takeRollingCodeCheck(const std::filesystem::path& firmware,
                                            uint32_t recordIndex) {
    const RollingCodeBeside beside = findRollingCodeBeside(firmware, recordIndex, *image_);
    // With several spellings none is used; the exact name is where a new one would go.
    rollingCodeFile_ = beside.file;
    rollingCheckPassed_ = beside.check.usable();
    rollingCodeRefusal_ = beside.check.refusal;
    if (!beside.ambiguity.empty())
        window_.messageBox(beside.ambiguity, setting(UiKey::ISPTitle), BoxStyle::Ok);
    if (!beside.check.refusal.empty()) refuseRollingCode(beside.check.refusal);
    rollingCodeEnabled_ = rollingCheckPassed_;
    window_.enableRollingCode(rollingCodeEnabled_);
}

void UpdateController::refuseRollingCode(const std::string& reason) {
    window_.messageBox(kRollingCodeMessage, setting(UiKey::ISPTitle), BoxStyle::Ok);
    window_.appendLog(reason);
}

void UpdateController::refuseFirmwareFile(const std::filesystem::path& path,
                                          const ImageLoadResult& result) {
    window_.messageBox(utf8Of(path.filename()) + ": " + result.reason, setting(UiKey::ISPTitle),
                       BoxStyle::Ok);
    rollingCodeEnabled_ = false;
    setImageLoaded(false);
}

std::optional<std::filesystem::path> UpdateController::loadQfwFile(const std::string& chip,
                                                                   FirmwareImage& image) {
    window_.enableSecurityChoice(false);
    window_.showPassword(true);
    const std::optional<std::filesystem::path> path = window_.chooseFile(qfwDialog());
    if (!path) {
        rollingCodeEnabled_ = false;
        setImageLoaded(false);
        return std::nullopt;
    }
    const ImageLoadResult result = readQfwFile(*path, chip, image);
    switch (result.status) {
        case ImageLoadStatus::Loaded:
            return path;
        case ImageLoadStatus::WrongChip:
            return std::nullopt;  // ignored without a word
        case ImageLoadStatus::OpenFailed:
        case ImageLoadStatus::Refused:
            refuseFirmwareFile(*path, result);
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> UpdateController::loadHexOrBinFile(uint32_t recordIndex,
                                                                        FirmwareImage& image) {
    const std::optional<std::filesystem::path> path = window_.chooseFile(hexBinDialog());
    const FirmwareFileKind kind = path ? hexBinKindOf(*path) : FirmwareFileKind::None;
    if (kind == FirmwareFileKind::None) {
        setImageLoaded(false);
        return std::nullopt;
    }
    const ImageLoadResult result = readHexOrBinFile(kind, *path, recordIndex, image);
    if (!result.loaded()) {
        refuseFirmwareFile(*path, result);
        return std::nullopt;
    }
    return path;
}

void UpdateController::setRollingCode() {
    // The file and the chip name belong to a running worker until its result is in.
    if (worker_.joinable()) return;
    // In file mode the file is the one loaded for the chip last chosen in the chip list.
    if (!embeddedMode_) chipName_ = chipListSelection_;
    // A chip without a rolling code gets a dialog without boxes.
    const RollingCodeUnit unit = kChipRecords.at(lookupChipIndex(chipName_)).rollingCodeUnit;
    window_.runRollingCodeDialog(RollingCodeDialogModel::load(unit, rollingCodeFile_));
}

}  // namespace kzisp
