// Telling "attached but not ours to open" from "not attached": only interfaces with the
// wanted IDs that refuse every open count, each once, and the hint names the udev rule.
#include "hid/locked_interfaces.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sim/sim_backend.h"
#include "support/scripted_hid_device.h"

namespace kzisp {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

// One simulated interface: its node path, the IDs it reports and the error its open returns.
// kOpens (HidError::None) means the open succeeds.
struct Iface {
    const char* path;
    HidIds ids;
    HidError openError;
};

// Attaches every entry in order and passes openError through, so the simulated backend's open
// refuses with that error.
void attachAll(SimHidBackend& sim, const std::vector<Iface>& ifaces) {
    for (const Iface& i : ifaces) {
        sim.attach(i.path, std::make_shared<test::ScriptedHidDevice>(i.ids.vid, i.ids.pid, 9),
                   {.openError = i.openError});
    }
}

constexpr HidError kOpens = HidError::None;
constexpr HidError kDenied = HidError::PermissionDenied;

// Each entry tests one condition: denied and wanted, denied with an unwanted product ID, wanted
// but opening, denied under another vendor that is still in the wanted list, wanted but busy, and
// a second denied and wanted one.
const std::vector<Iface> kMixed = {
    {"locked-wanted", {0x5E1B, 0x0001}, kDenied},
    {"locked-other-pid", {0x5E1B, 0x0002}, kDenied},
    {"open-wanted", {0x5E1B, 0x0003}, kOpens},
    {"locked-customer", {0x1234, 0x5678}, kDenied},
    {"busy-wanted", {0x5E1B, 0x0005}, HidError::Busy},
    {"locked-keyboard", {0x5E1B, 0x0004}, kDenied},
};
const std::vector<HidIds> kWanted = {
    {0x5E1B, 0x0001}, {0x5E1B, 0x0003}, {0x5E1B, 0x0004}, {0x5E1B, 0x0005}, {0x1234, 0x5678}};

TEST(LockedInterfaces, OnlyWantedInterfacesThatRefuseForWantOfPermission) {
    SimHidBackend sim;
    attachAll(sim, kMixed);
    const std::vector<LockedInterface> locked = findLockedInterfaces(sim, kWanted);
    std::vector<std::string> paths;
    for (const LockedInterface& l : locked) paths.push_back(l.path);
    // Only the three denied interfaces whose IDs are in kWanted remain, in attach order.
    // "locked-other-pid" drops out because 5E1B:0002 is not wanted.
    EXPECT_EQ(paths,
              (std::vector<std::string>{"locked-wanted", "locked-customer", "locked-keyboard"}));
    ASSERT_EQ(locked.size(), 3u);
    // The result carries each interface's own IDs, so the customer entry reports 1234:5678 rather
    // than the vendor's IDs.
    EXPECT_EQ(locked[1].ids.vid, 0x1234);
    EXPECT_EQ(locked[1].ids.pid, 0x5678);

    // An empty wanted list matches nothing, even with three denied interfaces attached.
    EXPECT_TRUE(findLockedInterfaces(sim, {}).empty());
}

// Busy or gone is not a matter of the udev rule: no hint for those.
TEST(LockedInterfaces, NothingForInterfacesThatRefuseForAnotherReason) {
    SimHidBackend sim;
    attachAll(sim, {{"busy", {0x5E1B, 0x0001}, HidError::Busy},
                    {"other", {0x5E1B, 0x0001}, HidError::Other},
                    {"gone", {0x5E1B, 0x0001}, HidError::NotFound}});
    // All three carry a wanted ID, so the empty result comes from the error kind alone.
    EXPECT_TRUE(findLockedInterfaces(sim, kWanted).empty());
}

TEST(LockedInterfaces, HintNamesTheDeviceAndTheRuleOrTheLineToAdd) {
    const LockedInterface ours{"/dev/hidraw3", {0x5E1B, 0x7300}};
    // A vendor 5E1B device is pointed at the installed rule and told to run as root; it is never
    // asked to add a line.
    EXPECT_THAT(lockedInterfaceHint(ours),
                AllOf(HasSubstr("/dev/hidraw3 (5E1B:7300)"), HasSubstr("permission denied"),
                      HasSubstr("udev rule 60-kzisp.rules"), HasSubstr("/usr/lib/udev/rules.d"),
                      HasSubstr("run as root"), Not(HasSubstr("add a line"))));
    const LockedInterface customer{"/dev/hidraw4", {0x1234, 0x00AB}};
    // IDs print as four uppercase hex digits, so 0x00AB shows as 00AB. A foreign vendor is given
    // the line to add under /etc instead.
    EXPECT_THAT(lockedInterfaceHint(customer),
                AllOf(HasSubstr("/dev/hidraw4 (1234:00AB)"), HasSubstr("covers vendor 5E1B only"),
                      HasSubstr("add a line for 1234:00AB"), HasSubstr("/etc/udev/rules.d")));
}

}  // namespace
}  // namespace kzisp
