// QFW firmware files of the family-0 chips: a 256-byte header that names the chip, then
// the raw image (16-bit program words, low byte first).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "image/firmware_image.h"
#include "image/image_load_result.h"

namespace kzisp {

inline constexpr std::size_t kQfwHeaderSize = 256;
// Only this much of a file is used; the image part is at most 0x8300 bytes.
inline constexpr std::size_t kQfwMaxUsedSize = 0x8400;

// Takes the file's bytes. The header must contain `chipName` before its first zero byte
// (containment: a header naming KZM30220B matches KZM30220); otherwise WrongChip. A file
// too short to carry any image byte is Refused. On success the image bytes go to offset 0
// and the rest of the buffer keeps what it held; on any other outcome the image is untouched.
ImageLoadResult readQfwFile(std::span<const uint8_t> file, std::string_view chipName,
                            FirmwareImage& image);

// Reads at most the used part of the file and hands it to the form above.
ImageLoadResult readQfwFile(const std::filesystem::path& path, std::string_view chipName,
                            FirmwareImage& image);

}  // namespace kzisp
