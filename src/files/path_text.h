// Paths and the UTF-8 text the program holds. std::filesystem::path's own narrow
// conversions use the system code page where paths are UTF-16 (Windows), which would garble
// or refuse any name outside it; text and paths cross only through these two.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kzisp {

std::filesystem::path pathFromUtf8(std::string_view text);
std::string utf8Of(const std::filesystem::path& path);

}  // namespace kzisp
