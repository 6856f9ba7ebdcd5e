/*
 * Reads a typed 16-bit hex USB ID, with an optional 0x, and refuses anything but 1 to 4 hex
 * digits.
 */
#include "cli/hex_number.h"

#include <charconv>

namespace kzisp::cli {

std::optional<uint16_t> parseHex16(std::string_view text) {
    if (text.starts_with("0x") || text.starts_with("0X")) text.remove_prefix(2);
    if (text.empty() || text.size() > 4) return std::nullopt;
    uint16_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    // A stray character, as in "5E1G", ends the parse early, so the text is refused.
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace kzisp::cli
