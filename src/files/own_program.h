// Where the running program's own file is, for the resources appended to it.
#pragma once

#include <filesystem>

namespace kzisp {

// Empty when the system does not say.
std::filesystem::path ownProgramPath();

}  // namespace kzisp
