/*
 * Checks parseHex16 against a table: one to four hex digits, in either case and with an optional
 * 0x or 0X prefix, give a 16-bit value, while empty text, a bare prefix, five digits, a non-hex
 * letter, a sign or a blank give none.
 */
#include "cli/hex_number.h"

#include <gtest/gtest.h>

namespace kzisp::cli {
namespace {

TEST(ParseHex16, AcceptsOneToFourDigitsWithOrWithoutPrefix) {
    const struct {
        const char* text;
        std::optional<uint16_t> expected;
    } cases[] = {
        {"5E1B", 0x5E1B}, {"0x5e1b", 0x5E1B}, {"0X7", 7},    {"ffff", 0xFFFF},
        {"", {}},         {"0x", {}},         {"12345", {}}, {"5E1G", {}},
        {"-1", {}},       {" 5E1B", {}},      {"5E1B ", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(parseHex16(c.text), c.expected) << '"' << c.text << '"';
}

}  // namespace
}  // namespace kzisp::cli
