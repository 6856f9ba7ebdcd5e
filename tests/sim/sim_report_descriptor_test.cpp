// The descriptor a simulated device hands the host must read, through our own parser, as
// the feature reports it was asked for: their length and report IDs, in order.
#include "sim/sim_report_descriptor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "hid/report_descriptor.h"

namespace kzisp {
namespace {

using ::testing::ElementsAreArray;

TEST(VendorFeatureDescriptor, ReadsAsTheFeatureReportsAskedFor) {
    const struct {
        uint16_t payload;
        std::vector<uint8_t> reportIds;
        std::vector<uint8_t> parsedIds;
        bool usesReportIds;
    } cases[] = {
        {8, {}, {0}, false},
        {64, {}, {0}, false},
        {300, {}, {0}, false},
        {8, {0, 2}, {0, 2}, true},
        {8, {2, 0}, {2, 0}, true},
        {64, {1}, {1}, true},
        {8, {3, 0, 4}, {3, 0, 4}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.payload << " bytes, " << c.reportIds.size() << " IDs");
        const ReportDescriptorResult parsed =
            parseReportDescriptor(vendorFeatureDescriptor(c.payload, c.reportIds));
        ASSERT_TRUE(parsed.ok()) << parsed.error;
        EXPECT_EQ(parsed.summary->featureReportLength(), c.payload + 1);
        EXPECT_EQ(parsed.summary->usagePage, 0xFF00);
        EXPECT_EQ(parsed.summary->reportLength[0], 0);  // no input reports
        EXPECT_THAT(parsed.summary->featureValueReportIds, ElementsAreArray(c.parsedIds));
        EXPECT_EQ(parsed.summary->usesReportIds, c.usesReportIds);
    }
}

}  // namespace
}  // namespace kzisp
