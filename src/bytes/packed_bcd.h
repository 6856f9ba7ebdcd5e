// Decimal digits in packed BCD, as the boot loaders take the ISP password: two digits a
// byte, the first in the high nibble of the first byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kzisp {

// Exactly 8 decimal digits as 4 bytes; nullopt for any other text.
constexpr std::optional<std::array<uint8_t, 4>> packBcdDigits(std::string_view digits) {
    std::array<uint8_t, 4> packed{};
    if (digits.size() != 2 * packed.size()) return std::nullopt;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        const char c = digits[i];
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<uint8_t>(c - '0');
        packed[i / 2] = static_cast<uint8_t>(packed[i / 2] | (i % 2 == 0 ? digit << 4 : digit));
    }
    return packed;
}

}  // namespace kzisp
