// Special devices: customer devices named in the settings file by VID and PID, each
// programmed with its own firmware file from the package's FWFiles folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image/firmware_image.h"
#include "settings/ini_file.h"
#include "settings/message_sink.h"
#include "settings/name_lookup.h"

namespace kzisp {

struct SpecialDevice {
    std::string vid;  // as written: decimal, or hexadecimal after "0x"
    std::string pid;
    std::string chipName;
    std::filesystem::path firmwarePath;  // empty when FWName does not name a file in FWFiles
    // Why there is no firmware path although FWName is a fair name: FWFiles holds several
    // spellings of it that differ only in case, none of them exact.
    std::string firmwareProblem;
    std::string firmwareType;  // "QFW" or "HEX", compared exactly
    int32_t codeSecurity = 0;  // 0, 1 or 2
};

// In section order, SpecialPID0 first.
using SpecialDeviceList = std::vector<SpecialDevice>;

// The most entries read: a Count of millions would fill memory with empty entries that can
// never match a device; no real package names anywhere near this many.
inline constexpr int32_t kMaxSpecialDevices = 1024;

// `settingsFolder`/FWFiles/`fwName`, each part found without regard to case (the exact
// spelling first). A name that is empty, absolute or climbs out with ".." gives an empty
// path, so a package cannot point the loader at files outside it.
NameLookup specialFirmwarePath(const std::filesystem::path& settingsFolder,
                               std::string_view fwName);

// Reads [SpecialPID] Count and the sections SpecialPID0 ... An entry whose CodeSecurity is
// not 0, 1 or 2 is left out after the user is told (caption `appTitle`).
SpecialDeviceList readSpecialDevices(const std::filesystem::path& settingsFolder,
                                     const IniFile& settings, MessageSink& sink,
                                     std::string_view appTitle);
SpecialDeviceList readSpecialDevices(const std::filesystem::path& settingsFolder,
                                     const std::filesystem::path& settingsFile, MessageSink& sink,
                                     std::string_view appTitle);

// What the device search hands on to the controller after an entry's device was found.
struct SpecialFirmwareLoad {
    bool ok = false;           // the search's result
    std::string chipName;      // the new ChipName, set whether or not the load worked
    bool imageLoaded = false;  // the image now holds the entry's firmware
    std::optional<int32_t> codeSecurityLevel;  // the new CodeSecurityLevel (HEX entries only)
};

// A QFW file's bytes after its 256-byte header go to offset 0 and the rest of the image
// keeps what it held; a HEX file is read over a blank image; any other type loads nothing
// and succeeds. A QFW or HEX entry with a firmware problem loads nothing and fails with
// that problem in words. Failures are told to the user through `sink`.
SpecialFirmwareLoad loadSpecialDeviceFirmware(const SpecialDevice& entry, FirmwareImage& image,
                                              MessageSink& sink, std::string_view appTitle);

}  // namespace kzisp
