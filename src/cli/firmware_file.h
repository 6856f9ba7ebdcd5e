// Loading a firmware file for a chip exactly as an update would: QFW for the family-0
// chips, Intel HEX or BIN (by the file's extension) for the others.
#pragma once

#include <filesystem>
#include <string_view>

#include "image/firmware_image.h"
#include "image/image_load_result.h"

namespace kzisp::cli {

// `recordIndex` is the chip's record; `chipName` the name the QFW header must contain.
ImageLoadResult loadFirmwareFile(const std::filesystem::path& path, std::string_view chipName,
                                 uint32_t recordIndex, FirmwareImage& image);

}  // namespace kzisp::cli
