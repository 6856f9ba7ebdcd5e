#include "catalogue/device_defaults.h"

#include <gtest/gtest.h>

namespace kzisp {
namespace {

// Every default the programs, the packages and the simulated chips start from comes from
// this one header, so a slip there would pass every round trip between them unnoticed.
TEST(DeviceDefaults, AreTheFactoryIdsAndPassword) {
    EXPECT_EQ(kVendorId, 0x5E1B);
    EXPECT_EQ(kDefaultProductId, 0x4537);
    EXPECT_EQ(kDefaultVidText, "5E1B");
    EXPECT_EQ(kDefaultPidText, "4537");
    EXPECT_EQ(kDefaultPassword, "53190724");
    EXPECT_EQ(kDefaultPasswordBcd, (std::array<uint8_t, 4>{0x53, 0x19, 0x07, 0x24}));
}

}  // namespace
}  // namespace kzisp
