/*
 * Checks parseReportDescriptor, which turns HID report descriptor bytes into a summary or into an
 * error naming the fault and usually its byte offset. The summary holds the top-level usage,
 * per-type report lengths, button and value cap counts and the report IDs of feature values. Real
 * descriptors from the test data fix the expected caps, while small hand-built descriptors probe
 * the button rule, byte rounding, usage counting, tolerated oddities and refusals. Lengths count
 * one report ID byte even when a descriptor uses no IDs. A last test feeds cut and random bytes to
 * show that every call returns either a summary or a reason.
 */
#include "hid/report_descriptor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "hid/data/report_descriptors.h"

namespace kzisp {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

using Bytes = std::vector<uint8_t>;

// Report types index the per-type arrays of the summary.
constexpr auto kIn = static_cast<std::size_t>(HidReportType::Input);
constexpr auto kOut = static_cast<std::size_t>(HidReportType::Output);
constexpr auto kFeature = static_cast<std::size_t>(HidReportType::Feature);

struct KnownDevice {
    const char* name;
    // Refers to a test data vector that lives for the whole program, so the table holds no copies.
    const Bytes& descriptor;
    uint16_t usagePage;
    uint16_t usage;
    uint16_t inputLength;
    uint16_t outputLength;
    uint16_t featureLength;
    uint16_t featureValueCaps;
    uint16_t featureButtonCaps;
    // Holds one entry per feature value cap, in the expected order and neither sorted nor
    // deduplicated: push/pop gives {6, 5, 5}. The value 0 stands where the descriptor uses no
    // report IDs.
    std::vector<uint8_t> featureReportIds;
};

TEST(ReportDescriptorTest, RealDescriptorsGiveTheCapsOfTheirDevice) {
    const KnownDevice devices[] = {
        {"boot keyboard", testdata::kBootKeyboard, 0x01, 0x06, 9, 2, 0, 0, 0, {}},
        {"boot mouse", testdata::kBootMouse, 0x01, 0x02, 4, 0, 0, 0, 0, {}},
        // No report IDs, yet the lengths count the ID byte: 8 -> 9, 64 -> 65.
        {"8-byte boot loader", testdata::kVendorFeature8, 0xFF00, 0x01, 0, 0, 9, 1, 0, {0}},
        {"64-byte boot loader", testdata::kVendorFeature64, 0xFF00, 0x01, 65, 65, 65, 1, 0, {0}},
        {"report IDs", testdata::kVendorReportIds, 0xFF00, 0x01, 9, 0, 33, 2, 0, {2, 3}},
        {"keyboard + consumer", testdata::kKeyboardWithConsumer, 0x01, 0x06, 9, 0, 0, 0, 0, {}},
        {"push/pop", testdata::kVendorPushPop, 0xFF00, 0x01, 0, 0, 17, 3, 0, {6, 5, 5}},
    };
    for (const KnownDevice& device : devices) {
        // Names the device in any failure from this iteration.
        SCOPED_TRACE(device.name);
        const ReportDescriptorResult result = parseReportDescriptor(device.descriptor);
        // ASSERT returns from the whole test, so once one descriptor fails to parse, the later
        // ones go unchecked.
        ASSERT_TRUE(result.ok()) << result.error;
        const ReportDescriptorSummary& summary = *result.summary;
        EXPECT_EQ(summary.usagePage, device.usagePage);
        EXPECT_EQ(summary.usage, device.usage);
        EXPECT_EQ(summary.reportLength[kIn], device.inputLength);
        EXPECT_EQ(summary.reportLength[kOut], device.outputLength);
        EXPECT_EQ(summary.featureReportLength(), device.featureLength);
        EXPECT_EQ(summary.valueCaps[kFeature], device.featureValueCaps);
        EXPECT_EQ(summary.buttonCaps[kFeature], device.featureButtonCaps);
        EXPECT_THAT(result.summary->featureValueReportIds,
                    ElementsAreArray(device.featureReportIds));
    }
}

TEST(ReportDescriptorTest, ButtonsAndValuesAreToldApartAsThePlatformParserDoes) {
    const auto mouse = parseReportDescriptor(testdata::kBootMouse);
    ASSERT_TRUE(mouse.ok());
    EXPECT_EQ(mouse.summary->buttonCaps[kIn], 1);  // one range of three buttons
    EXPECT_EQ(mouse.summary->valueCaps[kIn], 2);   // X and Y, one each

    const auto keyboard = parseReportDescriptor(testdata::kBootKeyboard);
    ASSERT_TRUE(keyboard.ok());
    EXPECT_EQ(keyboard.summary->buttonCaps[kIn], 1);   // modifier bits
    EXPECT_EQ(keyboard.summary->valueCaps[kIn], 1);    // key array
    EXPECT_EQ(keyboard.summary->buttonCaps[kOut], 1);  // LEDs; the padding is no cap
    EXPECT_EQ(keyboard.summary->valueCaps[kOut], 0);
    EXPECT_FALSE(keyboard.summary->usesReportIds);

    const auto composite = parseReportDescriptor(testdata::kKeyboardWithConsumer);
    ASSERT_TRUE(composite.ok());
    EXPECT_TRUE(composite.summary->usesReportIds);
    EXPECT_EQ(composite.summary->topLevelCollections, 2u);
}

// Feature items around the button rule: only 1-bit Variable items with logical 0..1 are
// buttons; their report IDs never enter the list the device search judges.
TEST(ReportDescriptorTest, FeatureButtonsStayOutOfTheValueReportIds) {
    // clang-format off
    const Bytes descriptor = {
        // Vendor page, Application; ID 4: 8 button bits (one range, logical 0..1)
        0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x04, 0x15, 0x00, 0x25, 0x01,
        0x75, 0x01, 0x95, 0x08, 0x19, 0x01, 0x29, 0x08, 0xB1, 0x02,
        // ID 7: a 1-bit Array item is a value, then 7 bits of padding
        0x85, 0x07, 0x95, 0x01, 0x09, 0x09, 0xB1, 0x00, 0x95, 0x07, 0xB1, 0x01,
        // ID 9: 1-bit Variable with logical -1..0 is a value too
        0x85, 0x09, 0x15, 0xFF, 0x25, 0x00, 0x95, 0x08, 0x09, 0x0A, 0xB1, 0x02,
        0xC0,
    };
    // clang-format on
    const auto result = parseReportDescriptor(descriptor);
    ASSERT_TRUE(result.ok()) << result.error;
    // The eight bits of ID 4 form one range and so one button cap.
    EXPECT_EQ(result.summary->buttonCaps[kFeature], 1);
    // The Array item of ID 7 and the Variable item of ID 9 are the two values; the padding counts
    // as neither.
    EXPECT_EQ(result.summary->valueCaps[kFeature], 2);
    EXPECT_THAT(result.summary->featureValueReportIds, ElementsAreArray({7, 9}));
    // Each of the three reports carries eight bits, one data byte, plus the ID byte, which gives
    // 2.
    EXPECT_EQ(result.summary->featureReportLength(), 2);
}

// A report's bits are padded up to whole bytes on the wire; a length rounded down would
// cut the last byte off every feature report the device search hands on.
TEST(ReportDescriptorTest, FeatureLengthRoundsPartialBytesUp) {
    struct Item {
        uint8_t reportId;  // 0: no report ID item
        uint8_t reportSize;
        uint8_t reportCount;
    };
    struct Case {
        const char* name;
        std::vector<Item> items;
        uint16_t featureLength;  // data bytes + the report ID byte
    };
    // Worked cases: "65 bits" is 13 x 5 = 65 bits, rounded up to 9 bytes, plus the ID byte gives
    // 10. In "17 bits beside 16", ID 5 needs 3 bytes, plus the ID byte gives 4.
    const Case cases[] = {
        {"1 bit", {{0, 1, 1}}, 2},
        {"7 bits", {{0, 7, 1}}, 2},
        {"12 bits", {{0, 12, 1}}, 3},
        {"12 bits as 3 x 4", {{0, 4, 3}}, 3},
        {"65 bits", {{0, 13, 5}}, 10},
        {"1 bit, ID 1", {{1, 1, 1}}, 2},
        {"12 bits, ID 2", {{2, 12, 1}}, 3},
        {"65 bits, ID 3", {{3, 5, 13}}, 10},
        // Two items of one report add their bits before rounding: 4 + 9 = 13 bits.
        {"4 + 9 bits in one report", {{0, 4, 1}, {0, 9, 1}}, 3},
        // The longest report wins: 17 bits (3 bytes) against 16 bits (2 bytes).
        {"17 bits beside 16", {{4, 16, 1}, {5, 17, 1}}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Vendor page, Application, logical 0..255 so no 1-bit field counts as a button.
        Bytes descriptor = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00};
        for (const Item& item : c.items) {
            // Zero writes no ID item, since a report ID of 0 is refused as invalid.
            if (item.reportId != 0) descriptor.insert(descriptor.end(), {0x85, item.reportId});
            // Every item is one Feature field, so only the feature length may change.
            descriptor.insert(descriptor.end(), {0x75, item.reportSize, 0x95, item.reportCount,
                                                 0x09, 0x02, 0xB1, 0x02});
        }
        descriptor.push_back(0xC0);
        const auto result = parseReportDescriptor(descriptor);
        ASSERT_TRUE(result.ok()) << result.error;
        EXPECT_EQ(result.summary->featureReportLength(), c.featureLength);
        // With no Input or Output items, those lengths stay 0. The ID byte is added only to a type
        // that has a report.
        EXPECT_EQ(result.summary->reportLength[kIn], 0);
        EXPECT_EQ(result.summary->reportLength[kOut], 0);
    }
}

TEST(ReportDescriptorTest, VariableItemsGetOneCapPerUsedUsage) {
    struct Case {
        const char* name;
        Bytes usages;
        uint8_t reportCount;
        uint16_t caps;
    };
    // With 5 fields, the range fills four of them as one cap and the fifth takes the plain usage,
    // giving 2. With exactly 4 fields the trailing usage goes unused, giving 1. With no usage at
    // all, the four fields share one cap.
    const Case cases[] = {
        {"no usage", {}, 4, 1},
        {"three usages, three fields", {0x09, 0x01, 0x09, 0x02, 0x09, 0x03}, 3, 3},
        {"more usages than fields", {0x09, 0x01, 0x09, 0x02, 0x09, 0x03}, 1, 1},
        {"range then usage", {0x19, 0x01, 0x29, 0x04, 0x09, 0x10}, 5, 2},
        {"range covers every field", {0x19, 0x01, 0x29, 0x04, 0x09, 0x10}, 4, 1},
        {"reversed range counts once", {0x19, 0x05, 0x29, 0x01, 0x09, 0x10}, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Eight-bit fields with logical 0..255 mean no field can count as a button, so every cap
        // is a value.
        Bytes descriptor = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15,
                            0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, c.reportCount};
        descriptor.insert(descriptor.end(), c.usages.begin(), c.usages.end());
        descriptor.insert(descriptor.end(), {0xB1, 0x02, 0xC0});
        const auto result = parseReportDescriptor(descriptor);
        ASSERT_TRUE(result.ok()) << result.error;
        EXPECT_EQ(result.summary->valueCaps[kFeature], c.caps);
        // Each value cap adds one entry to the report ID list, so the two counts match.
        EXPECT_EQ(result.summary->featureValueReportIds.size(), c.caps);
    }
}

TEST(ReportDescriptorTest, AcceptsWhatTolerantHostsAccept) {
    struct Case {
        const char* name;
        Bytes descriptor;
        uint16_t usagePage;
        uint16_t usage;
        uint16_t featureLength;
    };
    // In "empty main item data", two 8-bit fields give 2 bytes plus the ID byte, 3, and with no
    // usage page item the page stays 0. "zero-sized fields" have no bits and give a feature length
    // of 0, not 1.
    const Case cases[] = {
        // A 4-byte usage names its own page.
        {"extended usage",
         {0x0B, 0x01, 0x00, 0x00, 0xFF, 0xA1, 0x01, 0x75, 0x08, 0x95, 0x08, 0xB1, 0x02, 0xC0},
         0xFF00,
         0x01,
         9},
        {"long item skipped",
         {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0xFE, 0x02, 0x10, 0xAA, 0xBB, 0x75, 0x08, 0x95,
          0x08, 0xB1, 0x02, 0xC0},
         0xFF00,
         0x01,
         9},
        {"reserved item types and tags",
         {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x0D, 0x33, 0xF1, 0x00, 0xD4, 0x75, 0x08, 0x95,
          0x08, 0xB1, 0x02, 0xC0},
         0xFF00,
         0x01,
         9},
        {"empty main item data", {0x09, 0x01, 0xA0, 0x75, 0x08, 0x95, 0x02, 0xB0, 0xC0}, 0, 1, 3},
        {"zero-sized fields",
         {0x09, 0x01, 0xA1, 0x01, 0x75, 0x00, 0x95, 0x08, 0xB1, 0x02, 0xC0},
         0,
         1,
         0},
        // The longest report that still fits the 16-bit length: 65534 bytes + ID byte.
        {"longest report",
         {0xA1, 0x01, 0x75, 0x08, 0x96, 0xFE, 0xFF, 0xB1, 0x02, 0xC0},
         0,
         0,
         65535},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = parseReportDescriptor(c.descriptor);
        ASSERT_TRUE(result.ok()) << result.error;
        EXPECT_EQ(result.summary->usagePage, c.usagePage);
        EXPECT_EQ(result.summary->usage, c.usage);
        EXPECT_EQ(result.summary->featureReportLength(), c.featureLength);
    }
}

TEST(ReportDescriptorTest, RefusesMalformedDescriptorsWithAReason) {
    struct Case {
        const char* name;
        Bytes descriptor;
        const char* error;
    };
    // Seventeen pushes follow a two-byte collection item, so the 17th starts at byte 18 and the
    // depth limit admits 16.
    const Bytes pushes(17, 0xA4);
    Bytes tooDeep = {0xA1, 0x01};
    tooDeep.insert(tooDeep.end(), pushes.begin(), pushes.end());
    tooDeep.push_back(0xC0);
    // Offsets name the byte where the offending item begins: in "short item without its data", the
    // item at byte 2 claims more data than remains. "one byte too long" is one past the longest
    // report, so 65535 data bytes plus the ID byte no longer fit 16 bits.
    const Case cases[] = {
        {"empty", {}, "empty report descriptor"},
        {"short item without its data", {0x05, 0x01, 0x26, 0xFF}, "truncated item at byte 2"},
        {"4-byte item cut short", {0xA1, 0x01, 0x97, 0x01, 0x02, 0x03}, "truncated item at byte 2"},
        {"long item header cut", {0xA1, 0x01, 0xFE, 0x05}, "truncated long item at byte 2"},
        {"long item data cut", {0xA1, 0x01, 0xFE, 0x05, 0x10, 0x01, 0x02}, "truncated item"},
        {"pop without push", {0xA1, 0x01, 0xB4, 0xC0}, "pop without push at byte 2"},
        {"push nested too deep", tooDeep, "push nested too deep at byte 18"},
        {"end without collection", {0x09, 0x01, 0xC0}, "end collection without collection"},
        {"collection left open",
         {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0xA1, 0x00, 0xC0},
         "collection not closed"},
        {"no collection", {0x75, 0x08, 0x95, 0x08, 0xB1, 0x02}, "no top-level collection"},
        {"report ID 0", {0xA1, 0x01, 0x85, 0x00, 0xC0}, "invalid report ID"},
        {"report ID above 255", {0xA1, 0x01, 0x86, 0x00, 0x01, 0xC0}, "invalid report ID"},
        {"one byte too long",
         {0xA1, 0x01, 0x75, 0x08, 0x96, 0xFF, 0xFF, 0xB1, 0x02, 0xC0},
         "report too long at byte 7"},
        {"size and count at their 32-bit maximum",
         {0xA1, 0x01, 0x77, 0xFF, 0xFF, 0xFF, 0xFF, 0x97, 0xFF, 0xFF, 0xFF, 0xFF, 0x81, 0x02, 0xC0},
         "report too long"},
        // Each item fits on its own; together they overflow the report.
        {"items that add up too long",
         {0xA1, 0x01, 0x75, 0x08, 0x96, 0x00, 0x80, 0x91, 0x02, 0x91, 0x02, 0xC0},
         "report too long at byte 9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = parseReportDescriptor(c.descriptor);
        // EXPECT rather than ASSERT, so every case is checked even after one fails.
        EXPECT_FALSE(result.ok());
        EXPECT_THAT(result.error, HasSubstr(c.error));
    }
}

// Every prefix of a real descriptor and a stream of random bytes must come back as a
// result or a reason; the sanitizer builds turn any stray read into a failure here.
TEST(ReportDescriptorTest, SurvivesCutAndRandomInput) {
    const Bytes* samples[] = {&testdata::kBootKeyboard, &testdata::kKeyboardWithConsumer,
                              &testdata::kVendorPushPop, &testdata::kVendorReportIds};
    for (const Bytes* sample : samples) {
        // n stops below the full size, so only true prefixes run, starting with the empty one.
        for (std::size_t n = 0; n < sample->size(); ++n) {
            const auto result = parseReportDescriptor(std::span(sample->data(), n));
            // Exactly one must hold: success with an empty error, or a failure with a reason.
            EXPECT_NE(result.ok(), !result.error.empty()) << "prefix " << n;
        }
    }
    // A fixed seed makes any failing round reproducible.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> byte(0, 255);
    // Lengths of 0..96 include the empty descriptor.
    std::uniform_int_distribution<std::size_t> length(0, 96);
    for (int round = 0; round < 3000; ++round) {
        Bytes bytes(length(random));
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(byte(random));
        const auto result = parseReportDescriptor(bytes);
        EXPECT_NE(result.ok(), !result.error.empty());
    }
}

}  // namespace
}  // namespace kzisp
