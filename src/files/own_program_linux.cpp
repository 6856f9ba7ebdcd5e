/*
 * Reads the /proc/self/exe link; any read error yields an empty path.
 */
#include "files/own_program.h"

namespace kzisp {

std::filesystem::path ownProgramPath() {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : self;
}

}  // namespace kzisp
