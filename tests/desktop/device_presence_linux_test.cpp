#include "desktop/device_presence_linux.h"

#include <gtest/gtest.h>
#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "support/scratch_folder.h"

namespace kzisp {
namespace {

namespace fs = std::filesystem;

TEST(UdevDeviceMonitorActions, MapsAddAndRemoveOnly) {
    EXPECT_EQ(deviceChangeForAction("add"), DeviceChange::Arrived);
    EXPECT_EQ(deviceChangeForAction("remove"), DeviceChange::Left);
    for (const char* other : {"bind", "unbind", "change", "move", "online", "", "Add", "add "})
        EXPECT_FALSE(deviceChangeForAction(other).has_value()) << '"' << other << '"';
}

// Whether this machine lets us listen to udev's netlink group, found out without the
// monitor so that a monitor which fails to start where it could is a failure, not a skip.
// Returns why not, or nothing when it can.
std::optional<std::string> whyNoUdevNetlink() {
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
    if (fd < 0) return std::string("no uevent netlink socket: ") + std::strerror(errno);
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = 2;  // udev's group, the one libudev joins for "udev" events
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    const int error = errno;
    ::close(fd);
    if (!bound) return std::string("cannot join udev's netlink group: ") + std::strerror(error);
    return std::nullopt;
}

// The udev daemon rarely runs where tests do, so a file of ours stands for its control
// socket; the netlink socket and the thread are the real ones.
class UdevDeviceMonitorTest : public ::testing::Test {
  protected:
    void SetUp() override { std::ofstream(folder_ / "control") << ""; }
    fs::path control() const { return folder_ / "control"; }

    test::ScratchFolder scratch_;
    const fs::path& folder_ = scratch_.path();
};

// Where udev's netlink group can be joined, the monitor must start.
class UdevDeviceMonitorOnNetlinkTest : public UdevDeviceMonitorTest {
  protected:
    void SetUp() override {
        if (const auto why = whyNoUdevNetlink()) GTEST_SKIP() << *why;
        UdevDeviceMonitorTest::SetUp();
    }
};

TEST_F(UdevDeviceMonitorTest, DoesNotStartWithoutTheUdevDaemon) {
    auto token = std::make_shared<int>(0);
    UdevDeviceMonitor monitor(folder_ / "absent");
    EXPECT_FALSE(monitor.start([token](const DeviceEvent&) {}));
    EXPECT_FALSE(monitor.running());
    EXPECT_EQ(token.use_count(), 1);
    monitor.stop();
}

TEST_F(UdevDeviceMonitorOnNetlinkTest, StartsAndStopsCleanlyAgainAndAgain) {
    UdevDeviceMonitor monitor(control());
    ASSERT_TRUE(monitor.start([](const DeviceEvent&) {}));
    EXPECT_TRUE(monitor.running());
    monitor.stop();
    EXPECT_FALSE(monitor.running());
    monitor.stop();  // a second stop is harmless
    for (int round = 0; round < 5; ++round) {
        ASSERT_TRUE(monitor.start([](const DeviceEvent&) {}));
        ASSERT_TRUE(
            monitor.start([](const DeviceEvent&) {}));  // restarting replaces the running one
        monitor.stop();
        EXPECT_FALSE(monitor.running());
    }
}

// A callback the monitor no longer holds can never run: stop releases it, and a restart
// with a new callback releases the old one.
TEST_F(UdevDeviceMonitorOnNetlinkTest, ReleasesItsCallbackOnStopAndRestart) {
    auto first = std::make_shared<int>(0);
    auto second = std::make_shared<int>(0);
    UdevDeviceMonitor monitor(control());
    ASSERT_TRUE(monitor.start([first](const DeviceEvent&) { ++*first; }));
    EXPECT_GT(first.use_count(), 1);
    ASSERT_TRUE(monitor.start([second](const DeviceEvent&) { ++*second; }));
    EXPECT_EQ(first.use_count(), 1);
    EXPECT_GT(second.use_count(), 1);
    monitor.stop();
    EXPECT_EQ(second.use_count(), 1);
}

TEST_F(UdevDeviceMonitorOnNetlinkTest, DestructionStopsARunningMonitor) {
    auto token = std::make_shared<int>(0);
    {
        UdevDeviceMonitor monitor(control());
        ASSERT_TRUE(monitor.start([token](const DeviceEvent&) { ++*token; }));
        ASSERT_GT(token.use_count(), 1);
    }
    EXPECT_EQ(token.use_count(), 1);
}

TEST(UdevDeviceMonitorSystem, StartsWhereTheUdevDaemonRuns) {
    std::error_code ec;
    if (!fs::exists("/run/udev/control", ec))
        GTEST_SKIP() << "the udev daemon does not run here (no /run/udev/control)";
    if (const auto why = whyNoUdevNetlink()) GTEST_SKIP() << *why;
    UdevDeviceMonitor monitor;
    ASSERT_TRUE(monitor.start([](const DeviceEvent&) {}));
    EXPECT_TRUE(monitor.running());
    monitor.stop();
    EXPECT_FALSE(monitor.running());
}

}  // namespace
}  // namespace kzisp
