#include "platform/udev_device_monitor.h"

#include <gtest/gtest.h>

#include <memory>

namespace kzisp {
namespace {

TEST(UdevDeviceMonitor, MapsAddAndRemoveOnly) {
    EXPECT_EQ(DeviceEventForAction("add"), kDeviceArrival);
    EXPECT_EQ(DeviceEventForAction("remove"), kDeviceRemoval);
    for (const char* other : {"bind", "unbind", "change", "move", "online", "", "Add", "add "})
        EXPECT_FALSE(DeviceEventForAction(other).has_value()) << '"' << other << '"';
}

TEST(UdevDeviceMonitor, StartsAndStopsCleanlyAgainAndAgain) {
    UdevDeviceMonitor monitor;
    if (!monitor.start([](uint32_t) {})) GTEST_SKIP() << "udev is not available here";
    EXPECT_TRUE(monitor.running());
    monitor.stop();
    EXPECT_FALSE(monitor.running());
    monitor.stop();  // a second stop is harmless
    for (int round = 0; round < 5; ++round) {
        ASSERT_TRUE(monitor.start([](uint32_t) {}));
        ASSERT_TRUE(monitor.start([](uint32_t) {}));  // restarting replaces the running one
        monitor.stop();
        EXPECT_FALSE(monitor.running());
    }
}

// A callback the monitor no longer holds can never run: stop releases it, and a restart
// with a new callback releases the old one.
TEST(UdevDeviceMonitor, ReleasesItsCallbackOnStopAndRestart) {
    auto first = std::make_shared<int>(0);
    auto second = std::make_shared<int>(0);
    UdevDeviceMonitor monitor;
    if (!monitor.start([first](uint32_t) { ++*first; }))
        GTEST_SKIP() << "udev is not available here";
    EXPECT_GT(first.use_count(), 1);
    ASSERT_TRUE(monitor.start([second](uint32_t) { ++*second; }));
    EXPECT_EQ(first.use_count(), 1);
    EXPECT_GT(second.use_count(), 1);
    monitor.stop();
    EXPECT_EQ(second.use_count(), 1);
}

TEST(UdevDeviceMonitor, DestructionStopsARunningMonitor) {
    auto token = std::make_shared<int>(0);
    {
        UdevDeviceMonitor monitor;
        if (!monitor.start([token](uint32_t) { ++*token; }))
            GTEST_SKIP() << "udev is not available here";
    }
    EXPECT_EQ(token.use_count(), 1);
}

}  // namespace
}  // namespace kzisp
