// "Did you mean ...?": the names of a list that are close to a mistyped one.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kzisp {

// Names of `candidates` close to `name` (case-insensitive prefix, or edit distance up to 2),
// best first, in list order among equals.
std::vector<std::string> closeNames(std::string_view name,
                                    std::span<const std::string_view> candidates);

// CloseNames over the chip name list.
std::vector<std::string> closeChipNames(std::string_view name);

}  // namespace kzisp
