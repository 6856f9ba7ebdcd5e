// Raw binary firmware files: byte k of the file is image byte k.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "image/firmware_image.h"
#include "image/image_load_result.h"

namespace kzisp {

// Fills the image with the chip's blank value (BlankFillValue), then copies the file to
// offset 0. An empty file, and one larger than the image, are Refused and leave the image
// blank: cutting a file down would program a chip with part of its firmware missing.
ImageLoadResult readBinFile(std::span<const uint8_t> file, uint32_t recordIndex,
                            FirmwareImage& image);

// Fills the image before opening the file, so an unreadable file leaves it blank.
ImageLoadResult readBinFile(const std::filesystem::path& path, uint32_t recordIndex,
                            FirmwareImage& image);

}  // namespace kzisp
