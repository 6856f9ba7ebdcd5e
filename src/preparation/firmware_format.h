// Reading a firmware file into the image in the format its chip takes (the record's
// firmwareFormat): QFW, or Intel HEX or BIN.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "catalogue/chip_catalogue.h"
#include "image/firmware_image.h"
#include "image/image_load_result.h"

namespace kzisp {

enum class FirmwareFileKind { None, Hex, Bin };

// The window's rule for a file of its chooser for a chip that takes HEX or BIN firmware: ".hex"
// anywhere in the file name after its first character makes it HEX, else ".bin" makes it BIN, both
// case-sensitive. Only the name counts, not the folders: a file image.bin in a folder work.hex is
// BIN.
FirmwareFileKind hexBinKindOf(const std::filesystem::path& path);

// Reads a HEX or BIN file for chip record `recordIndex` (its size limit applies).
ImageLoadResult readHexOrBinFile(FirmwareFileKind kind, const std::filesystem::path& path,
                                 uint32_t recordIndex, FirmwareImage& image);

// The command line's rule, for a file named on it: the chip's format, and for HEX or BIN
// the file's extension in any case. `chipName` is the name the QFW header must contain.
ImageLoadResult loadFirmwareFile(const std::filesystem::path& path, std::string_view chipName,
                                 uint32_t recordIndex, FirmwareImage& image);

}  // namespace kzisp
