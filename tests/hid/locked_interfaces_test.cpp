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

constexpr HidInterfaceClass kHid = HidInterfaceClass::Hid;
constexpr HidInterfaceClass kMouse = HidInterfaceClass::Mouse;
constexpr HidInterfaceClass kKeyboard = HidInterfaceClass::Keyboard;

struct Iface {
    const char* path;
    HidIds ids;
    bool openable;
    std::vector<HidInterfaceClass> classes{kHid};
};

void attachAll(SimHidBackend& sim, const std::vector<Iface>& ifaces) {
    for (const Iface& i : ifaces) {
        sim.attach(i.path, std::make_shared<test::ScriptedHidDevice>(i.ids.vid, i.ids.pid, 9),
                   {.classes = i.classes, .openable = i.openable});
    }
}

// A backend like those that cannot read IDs without opening the device.
class NoPeekBackend final : public HidBackend {
  public:
    explicit NoPeekBackend(HidBackend& inner) : inner_(inner) {}
    std::optional<std::vector<std::string>> enumerate(HidInterfaceClass cls) override {
        return inner_.enumerate(cls);
    }
    HidOpenResult open(const std::string& path, HidOpenMode mode) override {
        return inner_.open(path, mode);
    }

  private:
    HidBackend& inner_;
};

const std::vector<Iface> kMixed = {
    {"locked-wanted", {0x5E1B, 0x0001}, false},
    {"locked-other-pid", {0x5E1B, 0x0002}, false},
    {"open-wanted", {0x5E1B, 0x0003}, true},
    {"locked-customer", {0x1234, 0x5678}, false},
    // Listed by two later passes: reported once, after the HID class's interfaces.
    {"locked-mouse-and-keyboard", {0x5E1B, 0x0004}, false, {kMouse, kKeyboard}},
};
const std::vector<HidIds> kWanted = {
    {0x5E1B, 0x0001}, {0x5E1B, 0x0003}, {0x5E1B, 0x0004}, {0x1234, 0x5678}};

TEST(LockedInterfaces, OnlyWantedInterfacesThatRefuseEveryOpenOnceEach) {
    SimHidBackend sim;
    attachAll(sim, kMixed);
    const std::vector<LockedInterface> locked = FindLockedInterfaces(sim, kWanted);
    std::vector<std::string> paths;
    for (const LockedInterface& l : locked) paths.push_back(l.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"locked-wanted", "locked-customer",
                                               "locked-mouse-and-keyboard"}));
    ASSERT_EQ(locked.size(), 3u);
    EXPECT_EQ(locked[1].ids.vid, 0x1234);
    EXPECT_EQ(locked[1].ids.pid, 0x5678);

    EXPECT_TRUE(FindLockedInterfaces(sim, {}).empty());
}

TEST(LockedInterfaces, NothingWhenTheBackendCannotTellIdsWithoutOpening) {
    SimHidBackend sim;
    attachAll(sim, kMixed);
    NoPeekBackend blind(sim);
    EXPECT_TRUE(FindLockedInterfaces(blind, kWanted).empty());
}

TEST(LockedInterfaces, HintNamesTheDeviceAndTheRuleOrTheLineToAdd) {
    const LockedInterface ours{"/dev/hidraw3", {0x5E1B, 0x7300}};
    EXPECT_THAT(LockedInterfaceHint(ours),
                AllOf(HasSubstr("/dev/hidraw3 (5E1B:7300)"), HasSubstr("permission denied"),
                      HasSubstr("udev rule 60-kzisp.rules"), HasSubstr("/usr/lib/udev/rules.d"),
                      HasSubstr("run as root"), Not(HasSubstr("add a line"))));
    const LockedInterface customer{"/dev/hidraw4", {0x1234, 0x00AB}};
    EXPECT_THAT(LockedInterfaceHint(customer),
                AllOf(HasSubstr("/dev/hidraw4 (1234:00AB)"), HasSubstr("covers vendor 5E1B only"),
                      HasSubstr("add a line for 1234:00AB"), HasSubstr("/etc/udev/rules.d")));
}

}  // namespace
}  // namespace kzisp
