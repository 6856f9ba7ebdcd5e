/*
 * Runs the update that an updater program's embedded package describes, without its window. load
 * reads the package's resource trailer, loads its firmware into the image and copies its chip,
 * password, IDs and security level into the options, except where the user typed an option. It
 * then extracts the settings zip into a folder of its own, reads the boot command, the boot-loader
 * search and the special devices from it, and keeps that folder until the object is destroyed.
 * findSpecialDevice must run after load, since it reads those special devices and their firmware
 * from the extracted tree.
 */
#include "cli/flash_package.h"

#include <optional>

#include "catalogue/chip_catalogue.h"
#include "cli/exit_codes.h"
#include "files/path_text.h"
#include "files/private_temp_folder.h"
#include "files/resource_store.h"
#include "files/unique_folder.h"
#include "hid/hid_device_table.h"
#include "image/embedded_package.h"
#include "settings/ini_file.h"
#include "settings/message_sink.h"
#include "settings/settings_package.h"
#include "settings/ui_settings.h"

namespace kzisp::cli {

namespace {

// Messages the updater would show in a box go to standard error, one line each.
class StreamMessageSink : public MessageSink {
  public:
    explicit StreamMessageSink(std::ostream& err) : err_(err) {}
    void showMessage(std::string_view text, std::string_view caption) override {
        // A non-empty caption is prefixed with ": ", so a caption and a text come out as "caption:
        // text".
        err_ << (caption.empty() ? "" : std::string(caption) + ": ") << text << '\n';
    }

  private:
    std::ostream& err_;
};

bool isBootCommand(const std::string& text) {
    // Exactly 16 characters, each a hex digit in either case. Fifteen digits, or sixteen with a
    // space among them, are rejected.
    return text.size() == 16 &&
           text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

const char* refusalText(EmbeddedRefusal refusal) {
    // Any refusal other than UnknownChip is reported as an oversized image.
    return refusal == EmbeddedRefusal::UnknownChip
               ? "its chip name is not a known chip, so no image size limit applies"
               : "its image is larger than the chip's family accepts";
}

}  // namespace

PackageFlash::~PackageFlash() {
    // The root is set only once a folder has been created, so nothing is deleted when no settings
    // were extracted.
    if (!extractionRoot_.empty()) deleteFolder(extractionRoot_, true);
}

int PackageFlash::load(FlashOptions& o, FirmwareImage& image, std::ostream& err) {
    const ResourceTrailerRead read = readResourceTrailer(pathFromUtf8(o.package));
    // A file with no trailer at all gets a different message from one whose trailer cannot be
    // read, but both exit with kExitFirmware.
    if (read.status == ResourceTrailerStatus::Absent) {
        err << o.package << " carries no package (see kzisp-cli pack).\n";
        return kExitFirmware;
    }
    if (read.status != ResourceTrailerStatus::Found) {
        err << "Cannot use " << o.package << ": " << read.reason << ".\n";
        return kExitFirmware;
    }
    // This call also fills `image` with the package's firmware, when the package carries one.
    const EmbeddedPackage p = loadEmbeddedPackage(read.store, image);
    if (!p.embeddedMode) {
        err << "The updater " << o.package
            << " would not use its package: " << refusalText(p.refusal) << ".\n";
        return kExitFirmware;
    }
    // The updater would fall back to the first chip record; flashing a chip nobody named
    // is never what was meant.
    if (!p.chipIndex) {
        err << "The package of " << o.package << " names no known chip (\"" << p.chipName
            << "\").\n";
        return kExitFirmware;
    }
    o.chip = p.chipName;
    // Reports and log lines name the updater file itself as the firmware file.
    o.file = o.package;
    if (!o.overrides.password) o.password = p.password;
    if (!o.overrides.ids) {
        o.vid = p.vid;
        o.pid = p.pid;
    }
    if (!o.overrides.security) o.security = p.codeSecurityLevel;
    // readSettings fills specialDevices_, so it must run before the check below.
    if (p.settingsZip && !readSettings(*p.settingsZip, o, err)) return kExitFirmware;
    // A package without an image is accepted only when it lists special devices, whose firmware is
    // loaded per device by findSpecialDevice.
    if (!p.imageSize && specialDevices_.empty()) {
        err << "The package of " << o.package << " carries no firmware image.\n";
        return kExitFirmware;
    }
    return kExitOk;
}

// A package whose settings cannot be read would run with the start-up values and without
// its special devices; on a production line that is a wrong update, so it is refused.
bool PackageFlash::readSettings(const std::vector<uint8_t>& zip, FlashOptions& o,
                                std::ostream& err) {
    const PrivateTempFolder temp(PrivateTempFolder::defaultBase());
    std::string reason;
    if (!temp.ensure(reason)) {
        err << "Cannot read the settings package: " << reason << '\n';
        return false;
    }
    // A folder of our own inside it, so a running updater's "SettingFiles" stays intact.
    const std::optional<std::filesystem::path> folder = createUniqueFolder(temp.path(), "flash-");
    if (!folder) {
        err << "Cannot read the settings package: no folder in " << utf8Of(temp.path()) << '\n';
        return false;
    }
    // The root is recorded before extraction, so the destructor also removes a partly extracted
    // tree after a failure here.
    extractionRoot_ = *folder;
    const SettingsPackageResult extracted = extractSettingsPackage(zip, extractionRoot_);
    if (!extracted.extracted) {
        err << "Cannot read the settings package of " << o.package << ": " << extracted.reason
            << '\n';
        return false;
    }
    const SettingsPackagePaths& paths = extracted.paths;
    const UiSettings ui = loadUiSettings(paths.settingsFolder, paths.settingsFile);
    appTitle_ = ui.textOf(UiKey::ISPTitle);
    if (!o.overrides.bootLoaderSearch) o.bootLoaderSearch = ui.checkBootLoaderId();
    if (!o.overrides.bootCmd) {
        const std::string& cmd = ui.textOf(UiKey::CheckDeviceCmd);
        // The updater sends its default boot request for anything but 16 hex digits.
        o.bootCmd = isBootCommand(cmd) ? cmd : std::string();
        // The warning is given only when the setting was present but not valid; a missing setting
        // goes silently to the default.
        if (!cmd.empty() && o.bootCmd.empty())
            err << "warning: CheckDeviceCmd \"" << cmd
                << "\" is not 16 hex digits; the default boot request goes.\n";
    }
    StreamMessageSink sink(err);
    // The sink sends any messages from reading the list to standard error.
    specialDevices_ = readSpecialDevices(paths.settingsFolder, paths.settingsFile, sink, appTitle_);
    return true;
}

int PackageFlash::findSpecialDevice(HidDeviceTable& table, FlashOptions& o, FirmwareImage& image,
                                    uint32_t& recordIndex, TargetIds& found, std::ostream& err) {
    StreamMessageSink sink(err);
    // Entries are tried in list order, and the first one whose device is attached wins.
    for (const SpecialDevice& entry : specialDevices_) {
        uint32_t index = 0;
        const bool known = findChipName(entry.chipName, index);
        const ChipRecord& record = kChipRecords.at(index);
        // The report size is set only for a known chip; otherwise the table keeps whatever size it
        // already had.
        if (known) table.setReportSize(static_cast<uint32_t>(record.reportSize));
        const auto vid = specialDeviceId(entry.vid);
        const auto pid = specialDeviceId(entry.pid);
        // An entry without valid IDs is skipped, and the search goes on with the next entry.
        if (!vid || !pid) {
            err << "warning: special device VID " << entry.vid << ", PID " << entry.pid
                << " is not a pair of USB IDs; skipped.\n";
            continue;
        }
        // The search for the boot loader needs the chip's record, so it is used only with a known
        // chip and with --boot-loader-search on.
        const ChipRecord* bootLoader = o.bootLoaderSearch && known ? &record : nullptr;
        if (!findTargetDevice(table, {*vid, *pid}, bootLoader, found)) continue;
        // The firmware is loaded only after the device is found; a failure ends the search and
        // returns kExitFirmware.
        const SpecialFirmwareLoad load = loadSpecialDeviceFirmware(entry, image, sink, appTitle_);
        if (!load.ok) return kExitFirmware;
        // An unknown chip is reported only once its device is attached, and it ends the run
        // instead of moving on to later entries.
        if (!known) {
            err << "Special device VID " << entry.vid << ", PID " << entry.pid
                << " names no known chip (\"" << entry.chipName << "\").\n";
            return kExitFirmware;
        }
        o.chip = load.chipName;
        // A level from the entry's firmware replaces the package's level, unless the user typed
        // --security.
        if (load.codeSecurityLevel && !o.overrides.security) o.security = *load.codeSecurityLevel;
        recordIndex = index;
        return kExitOk;
    }
    // No entry's device was attached, including when every entry was skipped.
    return kExitNoDevice;
}

}  // namespace kzisp::cli
