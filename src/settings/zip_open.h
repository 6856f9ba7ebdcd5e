// Opening a zip archive by path, with the system's own form of the name
// (zip_open_<platform>.cpp).
#pragma once

#include <filesystem>

namespace kzisp {

// minizip's unzFile, or nullptr when the file cannot be opened as an archive.
void* openZipArchive(const std::filesystem::path& path);

}  // namespace kzisp
