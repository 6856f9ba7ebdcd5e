// Hexadecimal digits as people type them and as files hold them, read the one way every
// library reads them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kzisp {

// The value of a hexadecimal digit of either case; -1 for any other character.
constexpr int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr bool isHexDigit(char c) {
    return hexDigitValue(c) >= 0;
}

// Whether every character is a hexadecimal digit (an empty text is).
constexpr bool isHexText(std::string_view text) {
    for (const char c : text) {
        if (!isHexDigit(c)) return false;
    }
    return true;
}

// "0x" or "0X" at the start of `text` dropped, when there is anything after it.
constexpr std::string_view withoutHexPrefix(std::string_view text) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    return text;
}

// 1 to `maxDigits` (at most 16) hexadecimal digits and nothing else, as a number.
constexpr std::optional<uint64_t> hexNumber(std::string_view text, std::size_t maxDigits) {
    if (text.empty() || text.size() > maxDigits || maxDigits > 16) return std::nullopt;
    uint64_t value = 0;
    for (const char c : text) {
        const int digit = hexDigitValue(c);
        if (digit < 0) return std::nullopt;
        value = value << 4 | static_cast<uint64_t>(digit);
    }
    return value;
}

// A USB ID as it is typed: 1 to 4 hexadecimal digits, with or without a leading "0x".
constexpr std::optional<uint16_t> hexUsbId(std::string_view text) {
    if (text.starts_with("0x") || text.starts_with("0X")) text.remove_prefix(2);
    const std::optional<uint64_t> value = hexNumber(text, 4);
    if (!value) return std::nullopt;
    return static_cast<uint16_t>(*value);
}

// Exactly 2 x N hexadecimal digits as N bytes, the first pair first.
template <std::size_t N>
constexpr std::optional<std::array<uint8_t, N>> hexBytes(std::string_view text) {
    if (text.size() != 2 * N) return std::nullopt;
    std::array<uint8_t, N> bytes{};
    for (std::size_t i = 0; i < N; ++i) {
        const int high = hexDigitValue(text[2 * i]);
        const int low = hexDigitValue(text[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes[i] = static_cast<uint8_t>(high << 4 | low);
    }
    return bytes;
}

}  // namespace kzisp
