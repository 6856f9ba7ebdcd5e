// Reading the hexadecimal numbers users type for USB IDs ("5E1B" or "0x5E1B").
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kzisp::cli {

// 1 to 4 hexadecimal digits, with or without a leading "0x"; nullopt otherwise.
std::optional<uint16_t> parseHex16(std::string_view text);

}  // namespace kzisp::cli
