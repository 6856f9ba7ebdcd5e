/*
 * Reports how the updater would read a settings package, without touching a running updater's
 * files. The package file is read, refusing files over 256 MiB. readPackageSettings unpacks it
 * into a private scratch folder that is removed on exit. The result is printed: every UISettings
 * key with its value, the skin bitmaps, and each special device with the state of its firmware
 * file. Problems found along the way, including messages the updater would show, are gathered as
 * warnings and listed at the end; the exit code is a failure only when the package cannot be read
 * or unpacked.
 */
#include "cli/check_settings_command.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <vector>

#include "bytes/hex_text.h"
#include "bytes/utf8_text.h"
#include "cli/exit_codes.h"
#include "files/path_text.h"
#include "files/private_temp_folder.h"
#include "files/regular_file.h"
#include "files/unique_folder.h"
#include "image/capped_file_read.h"
#include "preparation/package_settings.h"
#include "settings/name_lookup.h"

namespace kzisp::cli {

namespace {

namespace fs = std::filesystem;
using Warnings = std::vector<std::string>;

// Cap on the package size; a larger file is refused rather than read in part.
constexpr std::size_t kMaxPackageFile = 256u * 1024 * 1024;
// The keys read from each numbered SpecialPID section, compared without regard to case.
constexpr std::string_view kSpecialKeys[] = {"VID",    "PID",    "ChipName",
                                             "FWName", "FWType", "CodeSecurity"};

// A scratch folder of our own inside the private temporary folder, so that a running
// updater's SettingFiles is left alone; removed with everything in it at the end.
class ScratchTemp {
  public:
    bool create(std::string& reason) {
        const PrivateTempFolder temp(PrivateTempFolder::defaultBase());
        if (!temp.ensure(reason)) return false;
        const std::optional<fs::path> folder = createUniqueFolder(temp.path(), "check-");
        if (!folder) {
            reason = "Cannot create a folder in " + utf8Of(temp.path()) + ".";
            return false;
        }
        path_ = *folder;
        return true;
    }
    // path_ is set only after create succeeds, so a failed or never-called create deletes nothing.
    ~ScratchTemp() {
        if (!path_.empty()) deleteFolder(path_, true);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

bool readPackage(const fs::path& path, std::vector<uint8_t>& bytes, std::string& reason) {
    CappedFileRead read = readFileCapped(path, kMaxPackageFile);
    if (!read.ok) {
        reason = "Cannot read " + utf8Of(path) + ": " + read.error + ".";
        return false;
    }
    // truncated means the file held more than kMaxPackageFile bytes, so a partial package is never
    // parsed.
    if (read.truncated) {
        reason = utf8Of(path) + " is too large for a settings package.";
        return false;
    }
    bytes = std::move(read.bytes);
    return true;
}

// Paths are shown relative to the extraction folder, with '/' as the separator.
std::string shown(const fs::path& path, const fs::path& root) {
    return fs::relative(path, root).generic_string();
}

void printKeys(const UiSettings& s, std::ostream& out) {
    out << "[UISettings] as the updater reads it (absent keys read as empty or 0):\n";
    for (const UiKeyInfo& info : uiKeyTable()) {
        out << "  " << std::left << std::setw(24) << info.name << ' ';
        if (info.type == UiValueType::Text)
            out << '"' << s.textOf(info.key) << '"';
        else
            out << s.numberOf(info.key);
        if (!s.isPresent(info.key)) out << "  (absent)";
        out << '\n';
    }
    const Rgb c = s.messageColor();
    out << "Effective: message colour RGB(" << int(c.r) << ',' << int(c.g) << ',' << int(c.b)
        << "), font height " << s.messageFontHeight() << ", ProgramOneTime "
        << (s.programOneTime() ? "on" : "off") << ", CurVersion " << s.curVersion()
        << ", ACPowerCheck " << (s.acPowerCheck() ? "on" : "off") << ", CheckBootLoaderID "
        << (s.checkBootLoaderId() ? "on" : "off") << ", DeviceChangeCheck "
        << (s.deviceChangeCheck() ? "on" : "off") << ", ShowMessageBox "
        << (s.showMessageBox() ? "on" : "off") << '\n';
}

void checkValues(const UiSettings& s, Warnings& w) {
    for (const UiKeyInfo& info : uiKeyTable()) {
        // Length is counted in UTF-8 characters rather than bytes. A text value at or over
        // kProfileValueLimit gets a warning.
        if (info.type == UiValueType::Text &&
            utf8CharacterCount(s.textOf(info.key)) >= kProfileValueLimit)
            w.push_back(std::string(info.name) +
                        " is 259 characters or longer; the updater keeps "
                        "only the first 259.");
    }
    const int32_t ac = s.numberOf(UiKey::ACPowerCheck);
    if (ac != 0 && ac != 1)
        w.push_back("ACPowerCheck=" + std::to_string(ac) + " counts as off; only 1 turns it on.");
    const int32_t close = s.numberOf(UiKey::CloseSetting);
    if (close < 0 || close > 3)
        w.push_back("CloseSetting=" + std::to_string(close) +
                    " is outside 0-3: the program never closes by itself.");
    const std::string& cmd = s.textOf(UiKey::CheckDeviceCmd);
    // An empty CheckDeviceCmd is accepted; any other value must be exactly 16 characters and pass
    // isHexText.
    if (!cmd.empty() && (cmd.size() != 16 || !isHexText(cmd)))
        w.push_back("CheckDeviceCmd \"" + cmd + "\" is not 16 hexadecimal digits.");
}

// A section counts if it is SpecialPID itself, or SpecialPID followed by an index from 0 to
// Count-1 written in plain decimal. The to_string comparison rejects forms like "SpecialPID01".
// Example with Count=3: "specialpid2" counts, "SpecialPID3" does not.
bool isSpecialSection(std::string_view name, int32_t count) {
    if (equalNoCase(name, "SpecialPID")) return true;
    if (name.size() <= 10 || !equalNoCase(name.substr(0, 10), "SpecialPID")) return false;
    const std::optional<int64_t> index = parseNumberText(name.substr(10));
    return index && *index >= 0 && *index < count && std::to_string(*index) == name.substr(10);
}

void checkKeys(const IniFile& ini, Warnings& w) {
    // The lambda is generic so the same match serves both the vector of UI key names and the
    // kSpecialKeys array.
    const auto known = [](std::string_view key, auto&& names) {
        return std::any_of(std::begin(names), std::end(names),
                           [&](const auto& n) { return equalNoCase(key, n); });
    };
    std::vector<std::string_view> uiNames;
    for (const UiKeyInfo& info : uiKeyTable()) uiNames.push_back(info.name);
    // Count is read once; sections numbered at or beyond it are reported key by key as unread.
    const int32_t count = ini.readInt("SpecialPID", "Count");
    for (const std::string& section : ini.sections()) {
        for (const std::string& key : ini.keys(section)) {
            bool read = false;
            if (equalNoCase(section, kUiSettingsSection))
                read = known(key, uiNames);
            else if (equalNoCase(section, "SpecialPID"))
                read = equalNoCase(key, "Count");
            else if (isSpecialSection(section, count))
                read = known(key, kSpecialKeys);
            // A key in a section that matches none of the branches keeps read false. Every key of
            // an unrecognised section is therefore warned about.
            if (!read) w.push_back("[" + section + "] " + key + " is not read by the updater.");
        }
    }
}

void printSkin(const UiSettings& s, const fs::path& root, std::ostream& out, Warnings& w) {
    out << "Skin bitmaps:\n";
    for (const SkinBitmap& b : s.skin) {
        out << "  " << std::left << std::setw(15) << b.fileName << ' '
            << (b.found ? "found    " : "missing  ") << shown(b.path, root) << '\n';
        if (!b.found) w.push_back(std::string(b.fileName) + " is missing; that face stays empty.");
    }
}

// The checks run in order: a problem recorded while loading the package wins, an empty path means
// the name was refused, and only then is the file opened. printDevices compares the returned text
// with "found, readable", so that string must stay in step.
std::string fileState(const SpecialDevice& device) {
    if (!device.firmwareProblem.empty()) return "not taken: " + device.firmwareProblem;
    if (device.firmwarePath.empty()) return "refused name";
    const RegularFile file = RegularFile::open(device.firmwarePath);
    if (file.isOpen()) return "found, readable";
    return file.absent() ? "missing" : "found, not readable: " + file.error();
}

void printDevices(const SpecialDeviceList& list, int32_t count, const fs::path& root,
                  std::ostream& out, Warnings& w) {
    out << "Special devices: " << list.size() << " in the list ([SpecialPID] Count=" << count
        << ")\n";
    for (const SpecialDevice& d : list) {
        const std::string state = fileState(d);
        out << "  VID " << d.vid << ", PID " << d.pid << ", chip " << d.chipName << ", type "
            << d.firmwareType << ", code security " << d.codeSecurity << "\n    firmware "
            << (d.firmwarePath.empty() ? "(none)" : shown(d.firmwarePath, root)) << ": " << state
            << '\n';
        const std::string who = "Special VID " + d.vid + ", PID " + d.pid;
        // FWType is compared case-sensitively here, so "qfw" also draws this warning.
        if (d.firmwareType != "QFW" && d.firmwareType != "HEX")
            w.push_back(who + ": FWType \"" + d.firmwareType +
                        "\" is neither QFW nor HEX; the search loads no firmware for it.");
        if (state != "found, readable") w.push_back(who + ": firmware file " + state + ".");
    }
}

}  // namespace

int runCheckSettingsCommand(const CheckSettingsOptions& options, CliEnvironment& env) {
    std::vector<uint8_t> bytes;
    std::string reason;
    ScratchTemp scratch;
    // readPackage runs first, so no scratch folder is made for a package that cannot be read. Both
    // failures report through the same reason.
    if (!readPackage(pathFromUtf8(options.package), bytes, reason) || !scratch.create(reason)) {
        env.err << reason << '\n';
        return kExitFailure;
    }
    PackageSettings package = readPackageSettings(bytes, scratch.path());
    if (!package.read) {
        env.err << "The updater could not read " << options.package << ": " << package.reason
                << "\nIt would keep its built-in settings.\n";
        return kExitFailure;
    }
    const SettingsPackagePaths& paths = package.paths;
    const fs::path& root = paths.extractionFolder;
    Warnings warnings;
    const IniFile& ini = package.ini;
    std::ostream& out = env.out;
    out << "Settings package " << options.package << "\nSettings file "
        << shown(paths.settingsFile, root) << (ini.exists() ? "" : " (missing)") << '\n';
    if (!ini.exists())
        warnings.push_back(
            "The package has no Settings/UISettings.ini; every key reads as absent.");
    const UiSettings& settings = package.ui;
    printKeys(settings, out);
    checkValues(settings, warnings);
    for (std::string& note : package.unreadableValues) warnings.push_back(std::move(note));
    checkKeys(ini, warnings);
    printSkin(settings, root, out, warnings);
    // What the updater would show in a message box becomes a warning here.
    for (UserMessage& message : package.messages) warnings.push_back(std::move(message.text));
    const SpecialDeviceList& devices = package.specialDevices;
    // Count is read again only for display; the list size printed beside it may differ from it.
    printDevices(devices, ini.readInt("SpecialPID", "Count"), root, out, warnings);
    out << "Warnings: " << warnings.size() << '\n';
    for (const std::string& w : warnings) out << "  warning: " << w << '\n';
    // Warnings do not affect the result; the command succeeds once the package has been read.
    return kExitOk;
}

}  // namespace kzisp::cli
