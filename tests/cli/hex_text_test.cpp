// The hexadecimal readers every library shares: USB IDs as typed on the command line, the
// boot request's 16 digits, the digits of a number.
#include "bytes/hex_text.h"

#include <gtest/gtest.h>

namespace kzisp {
namespace {

// hexUsbId must meet the same table as parseHex16, plus a leading plus sign, which is refused just
// as a minus is.
TEST(HexUsbId, AcceptsOneToFourDigitsWithOrWithoutPrefix) {
    const struct {
        const char* text;
        std::optional<uint16_t> expected;
    } cases[] = {
        {"5E1B", 0x5E1B}, {"0x5e1b", 0x5E1B}, {"0X7", 7},    {"ffff", 0xFFFF},
        {"", {}},         {"0x", {}},         {"12345", {}}, {"5E1G", {}},
        {"-1", {}},       {" 5E1B", {}},      {"5E1B ", {}}, {"+5E1", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(hexUsbId(c.text), c.expected) << '"' << c.text << '"';
}

// hexBytes<N> wants exactly 2*N digits: for N=8 that is 16, so 15 or 17 digits, a G, a 0x prefix
// (which takes the place of two digits), a leading blank or a minus all fail, while letter case
// does not matter.
TEST(HexBytes, TakesExactlyTwoDigitsPerByteAndNothingElse) {
    using Eight = std::array<uint8_t, 8>;
    EXPECT_EQ(hexBytes<8>("AA55a55aFF0033cc"),
              (Eight{0xAA, 0x55, 0xA5, 0x5A, 0xFF, 0x00, 0x33, 0xCC}));
    for (const char* bad : {"", "AA55A55AFF0033C", "AA55A55AFF0033CC0", "AA55A55AFF0033CG",
                            "0xAA55A55AFF0033", " A55A55AFF0033CC", "AA55A55AFF00-3CC"})
        EXPECT_FALSE(hexBytes<8>(bad)) << '"' << bad << '"';
}

// The second argument caps the digit count: "10000" has 5 digits against a limit of 4 and fails,
// while sixteen F's fit a limit of 16 and reach UINT64_MAX.
TEST(HexNumber, DigitsOnlyUpToTheLimit) {
    EXPECT_EQ(hexNumber("0", 1), 0u);
    EXPECT_EQ(hexNumber("FFFFFFFFFFFFFFFF", 16), UINT64_MAX);
    EXPECT_FALSE(hexNumber("10000", 4));
    EXPECT_FALSE(hexNumber("", 4));
    EXPECT_FALSE(hexNumber("0x1", 4));
    // Unlike hexNumber, isHexText holds for empty text.
    EXPECT_TRUE(isHexText("") && isHexText("09afAF"));
    EXPECT_FALSE(isHexText("g") || isHexText("1 2"));
    EXPECT_EQ(withoutHexPrefix("0x12"), "12");
    // A bare prefix comes back unchanged instead of as empty text.
    EXPECT_EQ(withoutHexPrefix("0x"), "0x");
}

}  // namespace
}  // namespace kzisp
