/*
 * Checks the code option page template region by region: the device descriptor's fields, a
 * configuration whose descriptors chain to a report descriptor the HID parser accepts, string
 * descriptors that exactly fill their region, and a tail left at 0xFF. Each test slices the one
 * template with `region` and reads 16-bit fields little-endian with `le16`.
 */
#include "engine/page_template.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>

#include "hid/report_descriptor.h"

namespace kzisp::test {
namespace {

std::span<const uint8_t> region(const PageTemplateRegion& region) {
    // Slices the template by the region's offset and length, so each region must lie inside the
    // template.
    return std::span<const uint8_t>(codeOptionPageTemplate()).subspan(region.offset, region.length);
}

uint16_t le16(std::span<const uint8_t> bytes, std::size_t at) {
    // Low byte first: bytes 1B 5E give 0x5E1B.
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

TEST(CodeOptionPageTemplate, DeviceDescriptorNamesTheBootLoader) {
    const auto device = region(kPageDeviceDescriptor);
    EXPECT_EQ(device[0], 18);
    EXPECT_EQ(device[1], 0x01);
    EXPECT_EQ(le16(device, 8), 0x5E1B);
    EXPECT_EQ(le16(device, 10), 0x7800);
    EXPECT_EQ(device[17], 1);  // one configuration
}

// The configuration's descriptors chain by their lengths to wTotalLength, and its HID
// class descriptor announces exactly the report descriptor the page holds.
TEST(CodeOptionPageTemplate, ConfigurationLeadsToAParsableReportDescriptor) {
    const auto config = region(kPageConfigDescriptor);
    ASSERT_EQ(config[1], 0x02);
    const uint16_t total = le16(config, 2);
    ASSERT_EQ(total, config.size());
    std::size_t reportLength = 0;
    int interfaces = 0;
    // Steps by each descriptor's own length; the at-least-2 check below keeps the loop moving on a
    // zero length.
    for (std::size_t at = 0; at < total; at += config[at]) {
        ASSERT_GE(config[at], 2u);
        ASSERT_LE(at + config[at], total);
        // Type 0x04 with class 0x03 is a HID interface; type 0x21 whose first class descriptor is
        // 0x22 gives the report descriptor's length at offset 7.
        if (config[at + 1] == 0x04 && config[at + 5] == 0x03) ++interfaces;
        if (config[at + 1] == 0x21 && config[at + 6] == 0x22) reportLength = le16(config, at + 7);
    }
    EXPECT_EQ(interfaces, 1);
    ASSERT_EQ(reportLength, kPageReportDescriptor.length);

    const ReportDescriptorResult parsed = parseReportDescriptor(region(kPageReportDescriptor));
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    EXPECT_EQ(parsed.summary->featureReportLength(), 9);  // 8 bytes and the ID byte
    EXPECT_EQ(parsed.summary->usagePage, 0xFF00);
    EXPECT_FALSE(parsed.summary->usesReportIds);
}

TEST(CodeOptionPageTemplate, StringsFitAndTheCodeOptionTailIsErased) {
    const auto strings = region(kPageStringDescriptors);
    std::size_t count = 0;
    std::size_t at = 0;
    while (at < strings.size()) {
        ASSERT_EQ(strings[at + 1], 0x03);
        // Each string descriptor's first byte is its length, so the walk must land exactly on the
        // region's end.
        at += strings[at];
        ++count;
    }
    EXPECT_EQ(at, strings.size());
    EXPECT_EQ(count, 3u);
    const auto tail = region(kPageCodeOptionTail);
    EXPECT_TRUE(std::all_of(tail.begin(), tail.end(), [](uint8_t b) { return b == 0xFF; }));
}

}  // namespace
}  // namespace kzisp::test
