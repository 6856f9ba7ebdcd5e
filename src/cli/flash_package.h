// kzisp-cli flash --package: the update an updater program would run, taken from its
// embedded package, headless.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>

#include "cli/flash_command.h"
#include "engine/target_search.h"
#include "image/firmware_image.h"
#include "settings/special_devices.h"

namespace kzisp {
class HidDeviceTable;
}

namespace kzisp::cli {

// What the package's settings add to a run. The extracted settings tree lives as long as
// this object, since a special device's firmware is read from it after the device search.
class PackageFlash {
  public:
    PackageFlash() = default;
    ~PackageFlash();
    PackageFlash(const PackageFlash&) = delete;
    PackageFlash& operator=(const PackageFlash&) = delete;

    // Fills `o` (chip, password, IDs, security level, boot command, boot-loader search)
    // and `image` from the updater's package; values the user typed as well stay. kExitOk,
    // or the exit code after saying why.
    int load(FlashOptions& o, FirmwareImage& image, std::ostream& err);

    bool hasSpecialDevices() const { return !specialDevices_.empty(); }

    // The device search over the special devices: the first entry whose device (or, with
    // the boot-loader search, whose chip's boot loader) is attached gets its firmware
    // loaded, and `o.chip`, `o.security` and `recordIndex` follow the entry. kExitOk,
    // kExitNoDevice when no entry's device is attached, kExitFirmware when the entry's
    // firmware or chip cannot be used (after saying why).
    int findSpecialDevice(HidDeviceTable& table, FlashOptions& o, FirmwareImage& image,
                          uint32_t& recordIndex, TargetIds& found, std::ostream& err);

  private:
    bool readSettings(const std::vector<uint8_t>& zip, FlashOptions& o, std::ostream& err);

    std::filesystem::path extractionRoot_;  // removed with everything in it at the end
    SpecialDeviceList specialDevices_;
    std::string appTitle_;
};

}  // namespace kzisp::cli
