/*
 * Reads the SpecialPID sections of the settings file into a list of special devices and loads one
 * device's firmware into an image. readSpecialDevices resolves each FWName to a file under the
 * package's FWFiles folder, refusing absolute paths, colons and ".." parts. It records an
 * ambiguous spelling as the entry's firmware problem and drops, after telling the sink, any entry
 * whose CodeSecurity is outside 0 to 2. loadSpecialDeviceFirmware then picks the reader by FWType:
 * a QFW file is copied into the image past its header, and a HEX file goes through readHexFile
 * with the chip's record index. Failures are shown through the sink, and ok in the result says
 * whether the load succeeded.
 */
#include "settings/special_devices.h"

#include <algorithm>
#include <string>

#include "catalogue/chip_catalogue.h"
#include "files/path_text.h"
#include "image/capped_file_read.h"
#include "image/hex_reader.h"
#include "image/qfw_reader.h"

namespace kzisp {

namespace {

constexpr std::string_view kQfwLoadFailed = "Load QFW File Failed!!";
constexpr std::string_view kErrorCaption = "Error";

std::string codeSecurityMessage(const SpecialDevice& entry) {
    return "The code security setting of special VID " + entry.vid + ", PID " + entry.pid +
           " is wrong.";
}

std::string hexFormatMessage(const SpecialDevice& entry) {
    return "The format of hex file for special VID " + entry.vid + ", PID " + entry.pid +
           " is wrong!";
}

std::string firmwareProblemMessage(const SpecialDevice& entry) {
    return "Special VID " + entry.vid + ", PID " + entry.pid + ": " + entry.firmwareProblem;
}

bool isValidCodeSecurity(int32_t level) {
    return level >= 0 && level <= 2;
}

SpecialFirmwareLoad loadQfw(const SpecialDevice& entry, FirmwareImage& image,
                            SpecialFirmwareLoad result, MessageSink& sink) {
    // One byte past the capacity tells an oversized file apart from one that fits exactly.
    const std::size_t cap = kQfwHeaderSize + kFirmwareImageSize + 1;
    const CappedFileRead file =
        entry.firmwarePath.empty() ? CappedFileRead{} : readFileCapped(entry.firmwarePath, cap);
    // A file with no byte after its header, or one larger than the image, is refused as a
    // whole: loading part of a firmware would program a chip that cannot run.
    if (!file.ok || file.bytes.size() <= kQfwHeaderSize || file.truncated ||
        file.bytes.size() > kQfwHeaderSize + kFirmwareImageSize) {
        sink.showMessage(kQfwLoadFailed, kErrorCaption);
        return result;
    }
    // Only the file's bytes after the header are copied, so the image beyond the file's end keeps
    // what it held before.
    std::copy(file.bytes.begin() + kQfwHeaderSize, file.bytes.end(), image.data.begin());
    result.ok = true;
    result.imageLoaded = true;
    return result;
}

SpecialFirmwareLoad loadHex(const SpecialDevice& entry, FirmwareImage& image,
                            SpecialFirmwareLoad result, MessageSink& sink,
                            std::string_view appTitle) {
    // The code security level is set on every HEX result, whether or not the load succeeds.
    result.codeSecurityLevel = entry.codeSecurity;
    const uint32_t recordIndex = lookupChipIndex(entry.chipName);
    const bool loaded =
        !entry.firmwarePath.empty() && readHexFile(entry.firmwarePath, recordIndex, image).loaded();
    if (!loaded) {
        // With no file name, the image is filled with the chip's blank value. A failed read of a
        // named file leaves the image as readHexFile left it.
        if (entry.firmwarePath.empty()) image.fill(blankFillValue(recordIndex));
        sink.showMessage(hexFormatMessage(entry), appTitle);
        return result;
    }
    result.ok = true;
    result.imageLoaded = true;
    return result;
}

}  // namespace

NameLookup specialFirmwarePath(const std::filesystem::path& settingsFolder,
                               std::string_view fwName) {
    std::string name(fwName);
    // Packages are written on Windows, where either slash separates folders.
    for (char& c : name) {
        if (c == '\\') c = '/';
    }
    const std::filesystem::path relative = pathFromUtf8(name);
    // Refused are an empty name, a rooted path and any name with a colon. The empty NameLookup
    // returned stands for no file.
    if (name.empty() || relative.has_root_path() || name.find(':') != std::string::npos) {
        return {};
    }
    // Any ".." part is refused, even inside the name as in "a/../b", so the name can never climb
    // out of FWFiles.
    for (const auto& part : relative) {
        if (part == "..") return {};
    }
    // Each part of the name is matched without regard to case under settingsFolder/FWFiles.
    return lookupPathNoCase(settingsFolder, std::filesystem::path("FWFiles") / relative);
}

SpecialDeviceList readSpecialDevices(const std::filesystem::path& settingsFolder,
                                     const IniFile& settings, MessageSink& sink,
                                     std::string_view appTitle) {
    SpecialDeviceList list;
    // Sections are numbered from SpecialPID0, and Count is capped at kMaxSpecialDevices. A Count
    // of zero or less reads no sections.
    const int32_t count = std::min(settings.readInt("SpecialPID", "Count"), kMaxSpecialDevices);
    for (int32_t i = 0; i < count; ++i) {
        const std::string section = "SpecialPID" + std::to_string(i);
        SpecialDevice entry;
        entry.vid = settings.readString(section, "VID");
        entry.pid = settings.readString(section, "PID");
        entry.chipName = settings.readString(section, "ChipName");
        const std::string fwName = settings.readString(section, "FWName");
        const NameLookup firmware = specialFirmwarePath(settingsFolder, fwName);
        entry.firmwarePath = firmware.path;
        // An ambiguous name still keeps its entry; the problem is reported when that entry's
        // firmware is loaded.
        if (firmware.ambiguous()) {
            entry.firmwareProblem = "the settings package holds " + firmware.ambiguousSpellings +
                                    ", and FWName=" + fwName +
                                    " matches none of them exactly. Rename the file or fix "
                                    "FWName so that one name matches.";
        }
        entry.firmwareType = settings.readString(section, "FWType");
        entry.codeSecurity = settings.readInt(section, "CodeSecurity");
        // An entry with CodeSecurity outside 0 to 2 is reported and dropped, so later entries take
        // its place in the list and list positions stop matching section numbers.
        if (!isValidCodeSecurity(entry.codeSecurity)) {
            sink.showMessage(codeSecurityMessage(entry), appTitle);
            continue;
        }
        list.push_back(std::move(entry));
    }
    return list;
}

SpecialDeviceList readSpecialDevices(const std::filesystem::path& settingsFolder,
                                     const std::filesystem::path& settingsFile, MessageSink& sink,
                                     std::string_view appTitle) {
    return readSpecialDevices(settingsFolder, IniFile::load(settingsFile), sink, appTitle);
}

SpecialFirmwareLoad loadSpecialDeviceFirmware(const SpecialDevice& entry, FirmwareImage& image,
                                              MessageSink& sink, std::string_view appTitle) {
    SpecialFirmwareLoad result;
    result.chipName = entry.chipName;
    // Only the QFW and HEX types read a file, so only they are stopped by a firmware problem.
    const bool loadsFile = entry.firmwareType == "QFW" || entry.firmwareType == "HEX";
    if (loadsFile && !entry.firmwareProblem.empty()) {
        // A HEX entry still reports its code security and gets a blank image, as a HEX load with
        // no file name does. A QFW entry leaves the image untouched.
        if (entry.firmwareType == "HEX") {
            result.codeSecurityLevel = entry.codeSecurity;
            image.fill(blankFillValue(lookupChipIndex(entry.chipName)));
        }
        sink.showMessage(firmwareProblemMessage(entry), kErrorCaption);
        return result;
    }
    if (entry.firmwareType == "QFW") return loadQfw(entry, image, std::move(result), sink);
    if (entry.firmwareType == "HEX") {
        return loadHex(entry, image, std::move(result), sink, appTitle);
    }
    // Neither type: the search still counts as found and the image stays as it was.
    result.ok = true;
    return result;
}

}  // namespace kzisp
