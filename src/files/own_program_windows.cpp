#include <windows.h>

#include <vector>

#include "files/own_program.h"

namespace kzisp {

std::filesystem::path ownProgramPath() {
    // The module file name may be longer than MAX_PATH; grow until it fits.
    std::vector<wchar_t> name(MAX_PATH);
    for (int attempt = 0; attempt < 8; ++attempt) {
        const DWORD size = static_cast<DWORD>(name.size());
        const DWORD n = GetModuleFileNameW(nullptr, name.data(), size);
        if (n == 0) return {};
        if (n < size) return std::filesystem::path(std::wstring(name.data(), n));
        name.resize(name.size() * 2);
    }
    return {};
}

}  // namespace kzisp
