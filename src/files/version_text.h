// The version line of the main window: "Version major.minor.patch.build".
#pragma once

#include <cstdint>
#include <string>

namespace kzisp {

struct FileVersion {
    uint16_t major = 0;
    uint16_t minor = 0;
    uint16_t patch = 0;
    uint16_t build = 0;
};

// "Version %d.%d.%d.%d" of the given version.
std::string formatVersionText(const FileVersion& version);

// This program's own version: the project version, with build 0 when it names none.
FileVersion programVersion();

// formatVersionText(programVersion()).
std::string programVersionText();

}  // namespace kzisp
