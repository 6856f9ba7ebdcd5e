/*
 * Opens the archive with minizip's default file functions on the path's native narrow name.
 */
#include <unzip.h>

#include "settings/zip_open.h"

namespace kzisp {

void* openZipArchive(const std::filesystem::path& path) {
    return unzOpen64(path.c_str());
}

}  // namespace kzisp
