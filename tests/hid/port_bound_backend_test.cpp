/*
 * Checks PortBoundBackend, which wraps another backend and limits it to one port path, and
 * findPortOf, which turns a port or a node into that port path. Devices are attached to a
 * SimHidBackend with a port path. They are then detached and attached again while the bound view
 * is queried, as happens when a chip drops into its boot loader.
 */
#include "hid/port_bound_backend.h"

#include <gtest/gtest.h>

#include <memory>

#include "sim/sim_backend.h"
#include "support/scripted_hid_device.h"

namespace kzisp {
namespace {

using test::ScriptedHidDevice;

// Every device shares vendor 5E1B, so only the product ID and the port tell them apart.
std::shared_ptr<ScriptedHidDevice> device(uint16_t pid) {
    return std::make_shared<ScriptedHidDevice>(0x5E1B, pid, 9);
}

TEST(PortBoundBackend, SeesOnlyItsPortAndFollowsItsDeviceToANewNode) {
    SimHidBackend all;
    all.attach("/dev/hidraw1", device(0x4537), {.portPath = "1-2"});
    all.attach("/dev/hidraw2", device(0x4537), {.portPath = "1-3"});
    PortBoundBackend bound(all, "1-3");
    const std::vector<HidDeviceInfo> seen = bound.enumerate();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen.front().path, "/dev/hidraw2");
    // A node the bound view never listed fails to open, even while its port holds a device.
    EXPECT_FALSE(bound.open("/dev/hidraw9").handle);

    // The chip drops into its boot loader: its old node goes, a new one comes on its port.
    all.detach("/dev/hidraw2");
    all.attach("/dev/hidraw5", device(0x7300), {.portPath = "1-3"});
    // The old node name still opens, now reaching the new node on port 1-3, which has another
    // product ID.
    EXPECT_TRUE(bound.open("/dev/hidraw2").handle);
    all.detach("/dev/hidraw5");
    // With nothing left on its port, the bound view reports NotFound rather than falling back to
    // another port.
    EXPECT_EQ(bound.open("/dev/hidraw2").error, HidError::NotFound);
    EXPECT_TRUE(all.open("/dev/hidraw1").handle) << "the neighbour stays untouched";
}

TEST(PortBoundBackend, FindsThePortOfAnIdentifierOrNode) {
    SimHidBackend all;
    all.attach("/dev/hidraw1", device(0x4537), {.portPath = "1-2.3"});
    EXPECT_EQ(findPortOf(all, "1-2.3"), "1-2.3");
    EXPECT_EQ(findPortOf(all, "/dev/hidraw1"), "1-2.3");
    // "1-2" is a prefix of the port "1-2.3" but not a port itself, so it finds nothing.
    EXPECT_EQ(findPortOf(all, "1-2"), "");
    // Without a port, the node is the identifier.
    all.attach("/dev/hidraw2", device(0x4537), {.portPath = ""});
    EXPECT_EQ(findPortOf(all, "/dev/hidraw2"), "/dev/hidraw2");
    // Bound to such a node, the view still lists exactly that one device.
    EXPECT_EQ(PortBoundBackend(all, "/dev/hidraw2").enumerate().size(), 1u);
}

}  // namespace
}  // namespace kzisp
