// The descriptor built from a system's capability report reads back, through our own
// descriptor reader, as the same usage, report lengths and feature report IDs.
#include "hid/caps_descriptor.h"

#include <gtest/gtest.h>

#include "hid/report_descriptor.h"

namespace kzisp {
namespace {

struct CapsCase {
    const char* name;
    HidReportCaps caps;
    std::vector<uint8_t> expectedIds;
};

CapsCase capsCase(const char* name, uint16_t page, uint16_t usage, uint16_t in, uint16_t out,
                  uint16_t feature, std::vector<uint8_t> ids, std::vector<uint8_t> expected) {
    CapsCase c{name, {}, std::move(expected)};
    c.caps.usagePage = page;
    c.caps.usage = usage;
    c.caps.inputReportLength = in;
    c.caps.outputReportLength = out;
    c.caps.featureReportLength = feature;
    c.caps.featureValueReportIds = std::move(ids);
    return c;
}

class CapsDescriptor : public ::testing::TestWithParam<CapsCase> {};

TEST_P(CapsDescriptor, ReadsBackAsTheSameCaps) {
    const CapsCase& c = GetParam();
    const ReportDescriptorResult parsed = parseReportDescriptor(descriptorFromCaps(c.caps));
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    const ReportDescriptorSummary& s = *parsed.summary;
    EXPECT_EQ(s.usagePage, c.caps.usagePage);
    EXPECT_EQ(s.usage, c.caps.usage);
    EXPECT_EQ(s.reportLength[0], c.caps.inputReportLength);
    EXPECT_EQ(s.reportLength[1], c.caps.outputReportLength);
    EXPECT_EQ(s.featureReportLength(), c.caps.featureReportLength);
    EXPECT_EQ(s.featureValueReportIds, c.expectedIds);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CapsDescriptor,
    ::testing::Values(
        // The boot loader: one vendor feature report of 8 bytes plus the ID byte, no IDs.
        capsCase("BootLoader", 0xFF00, 0x01, 0, 0, 9, {0}, {0}),
        // A keyboard-like interface with input and output reports and no feature report.
        capsCase("NoFeature", 0x01, 0x06, 9, 2, 0, {}, {}),
        // Two feature reports by ID; an ID listed twice (two fields) is one report.
        capsCase("ReportIds", 0xFF00, 0x02, 0, 0, 65, {3, 5, 5}, {3, 5}),
        // The longest report a full-speed control transfer carries.
        capsCase("Long", 0xFF00, 0x01, 0, 0, 4096, {0}, {0})),
    [](const auto& param) { return std::string(param.param.name); });

TEST(CapsDescriptorLimits, AbsurdLengthsGiveNoDescriptor) {
    EXPECT_TRUE(
        descriptorFromCaps(capsCase("Absurd", 0xFF00, 1, 0, 0, 0xFFFF, {0}, {}).caps).empty());
}

}  // namespace
}  // namespace kzisp
