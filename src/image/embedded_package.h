// The embedded package: a firmware image with its chip name, ISP password, USB IDs, code
// security level and settings package, carried as resources inside an updater program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/device_defaults.h"
#include "files/resource_store.h"
#include "image/firmware_image.h"

namespace kzisp {

enum EmbeddedResource : uint32_t {
    kResourceImage = 4000,
    kResourcePassword = 4007,
    kResourceVid = 4008,
    kResourcePid = 4009,
    kResourceChipName = 4010,
    kResourceSettings = 4011,
    kResourceSecurity = 4012,
    kResourceBuildTime = 4013,
    kResourceSecondId = 4014,
};

// What the updater takes for the resources a package leaves out: the device defaults.
inline constexpr std::string_view kDefaultPackagePassword = kDefaultPassword;
inline constexpr std::string_view kDefaultPackageVid = kDefaultVidText;
inline constexpr std::string_view kDefaultPackagePid = kDefaultPidText;
// Characters a text resource keeps: what a 520-byte buffer holds before its final zero.
inline constexpr std::size_t kResourceTextLimit = 259;

enum class EmbeddedRefusal {
    None,
    ImageTooLarge,  // resource 4000 exceeds its chip's limit
    UnknownChip,    // resource 4000 is present but 4010 names no chip: no limit applies
};

// What LoadEmbeddedPackage found. `embeddedMode` is its result; when it is true the caller
// extracts `settingsZip` (when present), reads the settings and special devices, and marks
// the image loaded. When it is false only `chipName` was taken and the rest holds the
// start-up values, as the program then works from files.
struct EmbeddedPackage {
    bool embeddedMode = false;
    EmbeddedRefusal refusal = EmbeddedRefusal::None;
    std::string chipName;
    std::optional<uint32_t> chipIndex;     // nullopt when the name is not in the catalogue
    std::optional<std::size_t> imageSize;  // bytes copied into the image (4000 present)
    std::string password{kDefaultPackagePassword};
    std::string vid{kDefaultPackageVid};
    std::string pid{kDefaultPackagePid};
    int32_t codeSecurityLevel = 0;
    std::optional<std::vector<uint8_t>> settingsZip;
};

// Loads the package from `resources` into `image`. Only for a program that carries a
// package at all: a plain kzisp build (no resource trailer) works in file mode without
// calling this, since an empty package would otherwise mean embedded mode with no image.
// The image goes to offset 0 and the rest of the buffer keeps what it held. An image over its
// chip's limit, or with no known chip to take a limit from, ends the load at once: nothing after
// the size test is taken.
EmbeddedPackage loadEmbeddedPackage(const ResourceStore& resources, FirmwareImage& image);

// Largest image resource the record's chip accepts: its embedded image limit, never more
// than the image buffer holds.
std::size_t embeddedImageLimit(const ChipRecord& record);

// A text resource: UTF-16LE up to the first zero unit, at most 259 characters (longer text
// is cut there, never across a surrogate pair); an odd last byte counts as a unit with a
// zero high byte, malformed pairs become U+FFFD. UTF-8 out.
std::string decodeResourceText(std::span<const uint8_t> bytes);
// UTF-8 to the UTF-16LE bytes of a text resource, without a terminating zero.
std::vector<uint8_t> encodeResourceText(std::string_view text);

}  // namespace kzisp
