// The rolling-code file that gives a firmware file's chips their serial numbers, found and
// checked as the firmware is loaded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "image/firmware_image.h"
#include "settings/rolling_code.h"

namespace kzisp {

struct RollingCodeBeside {
    // The file beside the firmware (its ".INI" name without regard to case, the exact
    // spelling first), or where a new one would go.
    std::filesystem::path file;
    // Set when several spellings differ only in case and none is exact: none is taken, and
    // this is what the user is told.
    std::string ambiguity;
    RollingCodeFileCheck check;  // found, and whether a serial can be taken
};

// Looks beside `firmware`, loaded into `image` for chip record `recordIndex`.
RollingCodeBeside findRollingCodeBeside(const std::filesystem::path& firmware, uint32_t recordIndex,
                                        const FirmwareImage& image);

}  // namespace kzisp
