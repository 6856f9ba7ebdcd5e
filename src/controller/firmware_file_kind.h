// Which reader a firmware file chosen for a chip that takes HEX or BIN firmware goes to.
#pragma once

#include <filesystem>

namespace kzisp {

enum class FirmwareFileKind { None, Hex, Bin };

// ".hex" anywhere in the file name after its first character makes it HEX, else ".bin"
// makes it BIN, both case-sensitive. Only the name counts, not the folders: a file
// image.bin in a folder work.hex is a BIN file.
FirmwareFileKind hexBinKindOf(const std::filesystem::path& path);

}  // namespace kzisp
