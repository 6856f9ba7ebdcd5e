// A new folder with a name no one else has, for scratch work inside the private temporary
// folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace kzisp {

// Creates "<parent>/<prefix><random>"; nullopt when no such folder can be made.
std::optional<std::filesystem::path> createUniqueFolder(const std::filesystem::path& parent,
                                                        std::string_view prefix);

}  // namespace kzisp
