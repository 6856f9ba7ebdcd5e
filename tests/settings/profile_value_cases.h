// Stored values and how the platform's profile functions read them back, as wine's
// implementation does: the one table that both the settings reader's tests (on every
// platform) and the Windows comparison with the profile functions themselves run on.
#pragma once

#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kzisp::test {

struct ProfileValueCase {
    std::string stored;  // what follows "key=" on the line, UTF-8
    std::string text;    // the text reader's result, into a buffer of 260 units
    int32_t number;      // the number reader's result, with 0 as its default
    // The text-to-number conversion with hexadecimal support applied to `text`; nullopt
    // where it reports no number.
    std::optional<int32_t> leading;
};

inline bool isAscii(const std::string& text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

inline std::vector<ProfileValueCase> profileValueCases() {
    const auto a = [](std::size_t n) { return std::string(n, 'a'); };
    const std::string zeros27(27, '0');
    const std::nullopt_t none = std::nullopt;
    return {
        // Numbers: prefixes, signs, trailing text.
        {"16", "16", 16, 16},
        {"0x10", "0x10", 16, 16},
        {"0X10", "0X10", 0, 16},
        {"-0x10", "-0x10", -16, 16},
        {"+0x10", "+0x10", 16, 16},
        {"0x", "0x", 0, none},
        {"0xg", "0xg", 0, none},
        {"0x1G", "0x1G", 1, 1},
        {"0b101", "0b101", 5, 0},
        {"0o17", "0o17", 15, 0},
        {"010", "010", 10, 10},
        {"-16", "-16", -16, -16},
        {"+16", "+16", 16, 16},
        {"-", "-", 0, none},
        {"--16", "--16", 0, none},
        {"+-16", "+-16", 0, none},
        {"- 16", "- 16", 0, none},
        {"16px", "16px", 16, 16},
        {"px16", "px16", 0, none},
        {"0x0109 (v1.09)", "0x0109 (v1.09)", 265, 265},
        {"v1.09", "v1.09", 0, none},
        {"  0019 ", "0019", 19, 19},
        // Overflow wraps modulo 2^32.
        {"2147483647", "2147483647", INT_MAX, INT_MAX},
        {"2147483648", "2147483648", INT_MIN, INT_MIN},
        {"4294967295", "4294967295", -1, -1},
        {"4294967296", "4294967296", 0, 0},
        {"4294967311", "4294967311", 15, 15},
        {"99999999999", "99999999999", 1215752191, 1215752191},
        {"-2147483648", "-2147483648", INT_MIN, INT_MIN},
        {"-2147483649", "-2147483649", INT_MAX, INT_MAX},
        {"0xFFFFFFFF", "0xFFFFFFFF", -1, -1},
        {"0x100000010", "0x100000010", 16, 16},
        // The number reader converts only what its 30-unit buffer holds.
        {"00" + zeros27 + "12", "00" + zeros27 + "12", 0, 12},
        {"0" + zeros27 + "12", "0" + zeros27 + "12", 1, 12},
        {"'" + zeros27 + "12'", zeros27 + "12", 1, 12},
        // Quotes: one matching pair of either kind goes, anything else stays.
        {"'16'", "16", 16, 16},
        {"\"16\"", "16", 16, 16},
        {"'0x10'", "0x10", 16, 16},
        {"\"  16\"", "  16", 16, 16},
        {"' 16 '", " 16 ", 16, 16},
        {"abc", "abc", 0, none},
        {"'abc'", "abc", 0, none},
        {"\"abc\"", "abc", 0, none},
        {"'abc\"", "'abc\"", 0, none},
        {"\"abc'", "\"abc'", 0, none},
        {"'abc", "'abc", 0, none},
        {"abc'", "abc'", 0, none},
        {"\"abc", "\"abc", 0, none},
        {"'", "'", 0, none},
        {"\"", "\"", 0, none},
        {"''", "", 0, none},
        {"\"\"", "", 0, none},
        {"'''", "'", 0, none},
        {"\"\"\"", "\"", 0, none},
        {"'a'b'", "a'b", 0, none},
        {"\"a\"b\"", "a\"b", 0, none},
        {"'  spaced  '", "  spaced  ", 0, none},
        {"\"  spaced  \"", "  spaced  ", 0, none},
        {"Firmware Update", "Firmware Update", 0, none},
        {"'Firmware Update'", "Firmware Update", 0, none},
        {"\"Firmware Update\"", "Firmware Update", 0, none},
        {" 'Firmware Update' ", "Firmware Update", 0, none},
        {"'x' ;c", "'x' ;c", 0, none},
        // Spaces inside and around, and which characters count as space.
        {"a  b   c", "a  b   c", 0, none},
        {" 16 ", "16", 16, 16},
        {"\t16\t", "16", 16, 16},
        {"\v16", "16", 16, 16},
        {"\f16", "16", 16, 16},
        {"\x1A"
         "16",
         "16", 16, 16},
        {"16\x1A", "16", 16, 16},
        {"'x'\v", "x", 0, none},
        {"\x01"
         "16",
         "\x01"
         "16",
         16, none},
        {"\xC2\xA0"
         "16",
         "\xC2\xA0"
         "16",
         0, none},                             // no-break space
        {"16\xC2\xA0", "16\xC2\xA0", 16, 16},  // no-break space
        {"\xE3\x80\x80"
         "16",
         "\xE3\x80\x80"
         "16",
         0, none},                                                          // ideographic space
        {"\xEF\xBC\x91\xEF\xBC\x96", "\xEF\xBC\x91\xEF\xBC\x96", 0, none},  // full-width 16
        // Other text.
        {"x;comment", "x;comment", 0, none},
        {"=x", "=x", 0, none},
        {"a=b", "a=b", 0, none},
        {"", "", 0, none},
        // Cut to 259 units; a quoted value loses its closing quote by losing its last unit.
        {a(258) + "b", a(258) + "b", 0, none},
        {a(259) + "b", a(259), 0, none},
        {"'" + a(257) + "b'", a(257) + "b", 0, none},
        {"'" + a(258) + "b'", a(258), 0, none},
        {"'" + a(259) + "b'", a(259), 0, none},
    };
}

}  // namespace kzisp::test
