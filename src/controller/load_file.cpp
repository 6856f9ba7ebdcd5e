// The Load File flows: chip list, file chooser, the readers, the rolling-code check.
#include "controller/firmware_file_kind.h"
#include "controller/update_controller.h"
#include "image/bin_reader.h"
#include "image/hex_reader.h"
#include "image/qfw_reader.h"
#include "settings/rolling_code.h"

namespace kzisp {

namespace {

constexpr std::array<int, 4> kCodeSecurityRadios{kIdCs0, kIdCs1, kIdCs2, kIdCs3};

FileDialogSpec qfwDialog() {
    return {"*.QFW", {{"QFW Files (*.QFW)", "*.QFW"}, {"All Files (*.*)", "*.*"}}};
}

FileDialogSpec hexBinDialog() {
    return {"", {{"*.hex,*.bin", "*.hex;*.bin"}}};
}

}  // namespace

FirmwareFileKind HexBinKindOf(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    const auto after = [&name](std::string_view ext) {
        const std::size_t at = name.find(ext);
        return at != std::string::npos && at > 0;
    };
    if (after(".hex")) return FirmwareFileKind::Hex;
    if (after(".bin")) return FirmwareFileKind::Bin;
    return FirmwareFileKind::None;
}

void UpdateController::LoadFirmwareForChip() {
    // The image and the chip records belong to a running worker.
    if (worker_.joinable()) return;
    const std::optional<std::string> chosen = window_.runChipList();
    if (!chosen) return;
    chipListSelection_ = *chosen;
    chipName_ = *chosen;
    const uint32_t index = LookupChipIndex(chipName_);
    const int32_t family = catalogue_.record(index).family;
    if (family == 0) LoadQfwFile(index);
    if (family == 1 || family == 2) LoadHexBinFile(index);
}

void UpdateController::setImageLoaded(bool loaded) {
    controls_.imageLoaded = loaded;
    ApplyUiState();
}

void UpdateController::takeRollingCodeCheck(const std::filesystem::path& firmware,
                                            uint32_t recordIndex) {
    rollingCodeFile_ = RollingCodeFilePath(firmware);
    rollingCheckPassed_ = CheckRollingCodeFile(rollingCodeFile_, recordIndex, *image_, sink_,
                                               setting(UiKey::ISPTitle));
    rollingCodeEnabled_ = rollingCheckPassed_;
    window_.enable(kIdEnableRollingCode, rollingCodeEnabled_);
    window_.enable(kIdSetRollingCode, rollingCodeEnabled_);
}

void UpdateController::LoadQfwFile(uint32_t recordIndex) {
    for (int id : kCodeSecurityRadios) window_.enable(id, false);
    window_.show(kIdPasswordLabel, true);
    window_.show(kIdPassword, true);
    const std::optional<std::filesystem::path> path = window_.chooseFile(qfwDialog());
    if (!path) {
        rollingCodeEnabled_ = false;
        setImageLoaded(false);
        return;
    }
    const ImageLoadResult result = ReadQfwFile(*path, chipName_, *image_);
    switch (result.status) {
        case ImageLoadStatus::Loaded:
            break;
        case ImageLoadStatus::WrongChip:
            return;  // ignored without a word
        case ImageLoadStatus::OpenFailed:
        case ImageLoadStatus::Refused:
            // A file too short for its header is refused in words, like one that cannot be
            // read: the image still holds the earlier firmware.
            window_.messageBox(result.reason, setting(UiKey::ISPTitle), BoxStyle::Ok);
            setImageLoaded(false);
            return;
    }
    takeRollingCodeCheck(*path, recordIndex);
    setImageLoaded(true);
}

void UpdateController::LoadHexBinFile(uint32_t recordIndex) {
    const std::optional<std::filesystem::path> path = window_.chooseFile(hexBinDialog());
    const FirmwareFileKind kind = path ? HexBinKindOf(*path) : FirmwareFileKind::None;
    if (kind == FirmwareFileKind::None) {
        setImageLoaded(false);
        return;
    }
    const ImageLoadResult result = kind == FirmwareFileKind::Hex
                                       ? ReadHexFile(*path, recordIndex, *image_)
                                       : ReadBinFile(*path, recordIndex, *image_);
    if (!(kind == FirmwareFileKind::Bin && result.status == ImageLoadStatus::OpenFailed))
        takeRollingCodeCheck(*path, recordIndex);
    if (!result.loaded()) {
        setImageLoaded(false);
        return;
    }
    setImageLoaded(true);
    window_.show(kIdPasswordLabel, false);
    window_.show(kIdPassword, false);
    for (int id : kCodeSecurityRadios) window_.enable(id, true);
}

}  // namespace kzisp
