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
        CapsCase{"BootLoader", {0xFF00, 0x01, 0, 0, 9, {0}}, {0}},
        // A keyboard-like interface with input and output reports and no feature report.
        CapsCase{"NoFeature", {0x01, 0x06, 9, 2, 0, {}}, {}},
        // Two feature reports by ID; an ID listed twice (two fields) is one report.
        CapsCase{"ReportIds", {0xFF00, 0x02, 0, 0, 65, {3, 5, 5}}, {3, 5}},
        // The longest report a full-speed control transfer carries.
        CapsCase{"Long", {0xFF00, 0x01, 0, 0, 4096, {0}}, {0}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(CapsDescriptorLimits, AbsurdLengthsGiveNoDescriptor) {
    EXPECT_TRUE(descriptorFromCaps({0xFF00, 1, 0, 0, 0xFFFF, {0}}).empty());
}

}  // namespace
}  // namespace kzisp
