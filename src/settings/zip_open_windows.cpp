#include <unzip.h>

// After unzip.h, which brings zlib's macros: minizip's Windows file functions, which take
// the UTF-16 name.
#include <iowin32.h>

#include "settings/zip_open.h"

namespace kzisp {

void* openZipArchive(const std::filesystem::path& path) {
    zlib_filefunc64_def functions{};
    fill_win32_filefunc64W(&functions);
    return unzOpen2_64(path.c_str(), &functions);
}

}  // namespace kzisp
