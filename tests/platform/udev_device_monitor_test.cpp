#include "platform/udev_device_monitor.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace kzisp {
namespace {

namespace fs = std::filesystem;

TEST(UdevDeviceMonitorActions, MapsAddAndRemoveOnly) {
    EXPECT_EQ(DeviceEventForAction("add"), kDeviceArrival);
    EXPECT_EQ(DeviceEventForAction("remove"), kDeviceRemoval);
    for (const char* other : {"bind", "unbind", "change", "move", "online", "", "Add", "add "})
        EXPECT_FALSE(DeviceEventForAction(other).has_value()) << '"' << other << '"';
}

// The udev daemon rarely runs where tests do, so a file of ours stands for its control
// socket; the netlink socket and the thread are the real ones.
class UdevDeviceMonitorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("kzisp-udev-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_);
        std::ofstream(folder_ / "control") << "";
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    fs::path control() const { return folder_ / "control"; }

    fs::path folder_;
};

TEST_F(UdevDeviceMonitorTest, DoesNotStartWithoutTheUdevDaemon) {
    auto token = std::make_shared<int>(0);
    UdevDeviceMonitor monitor(folder_ / "absent");
    EXPECT_FALSE(monitor.start([token](uint32_t) {}));
    EXPECT_FALSE(monitor.running());
    EXPECT_EQ(token.use_count(), 1);
    monitor.stop();
}

TEST_F(UdevDeviceMonitorTest, StartsAndStopsCleanlyAgainAndAgain) {
    UdevDeviceMonitor monitor(control());
    if (!monitor.start([](uint32_t) {})) GTEST_SKIP() << "no netlink socket for udev here";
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
TEST_F(UdevDeviceMonitorTest, ReleasesItsCallbackOnStopAndRestart) {
    auto first = std::make_shared<int>(0);
    auto second = std::make_shared<int>(0);
    UdevDeviceMonitor monitor(control());
    if (!monitor.start([first](uint32_t) { ++*first; }))
        GTEST_SKIP() << "no netlink socket for udev here";
    EXPECT_GT(first.use_count(), 1);
    ASSERT_TRUE(monitor.start([second](uint32_t) { ++*second; }));
    EXPECT_EQ(first.use_count(), 1);
    EXPECT_GT(second.use_count(), 1);
    monitor.stop();
    EXPECT_EQ(second.use_count(), 1);
}

TEST_F(UdevDeviceMonitorTest, DestructionStopsARunningMonitor) {
    auto token = std::make_shared<int>(0);
    {
        UdevDeviceMonitor monitor(control());
        if (!monitor.start([token](uint32_t) { ++*token; }))
            GTEST_SKIP() << "no netlink socket for udev here";
    }
    EXPECT_EQ(token.use_count(), 1);
}

TEST(UdevDeviceMonitorSystem, StartsWhereTheUdevDaemonRuns) {
    UdevDeviceMonitor monitor;
    if (!monitor.start([](uint32_t) {})) GTEST_SKIP() << "the udev daemon does not run here";
    EXPECT_TRUE(monitor.running());
    monitor.stop();
    EXPECT_FALSE(monitor.running());
}

}  // namespace
}  // namespace kzisp
