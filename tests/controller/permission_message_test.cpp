// A device that is attached but that this user may not open (no udev rule): the window
// keeps its usual texts and adds what to do, in the Start box and in the log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "controller/scenario_harness.h"

namespace kzisp::test {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr const char* kNoDevice = "Can't Find USB HID Device!!";

TEST(ControllerPermission, StartBoxAddsTheHintForEachSearchedLockedDevice) {
    const struct {
        const char* name;
        const char* spec;
        const char* settings;
        const char* hint;  // nullptr: the plain box, nothing logged
    } cases[] = {
        {"application firmware", "KZM30220:locked", "", "(5E1B:4537) is attached"},
        {"boot loader", "KZM30220:boot,locked", "CheckBootLoaderID=1\r\n",
         "(5E1B:7300) is attached"},
        // Without the boot-loader search that device was never looked for.
        {"boot loader not searched", "KZM30220:boot,locked", "CheckBootLoaderID=0\r\n", nullptr},
        {"opens fine but wrong IDs", "KZM30220:vid=1111", "", nullptr},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        ScenarioHarness h(k.spec);
        h.embed(k.settings);
        UpdateController& c = h.startUp();
        c.startUpdate();
        EXPECT_FALSE(c.updateRunning());
        ASSERT_EQ(h.window.boxes.size(), 1u);
        const RecordedBox& box = h.window.boxes.front();
        EXPECT_EQ(box.caption, "Error");
        EXPECT_EQ(box.style, BoxStyle::Ok);
        if (k.hint == nullptr) {
            EXPECT_EQ(box.text, kNoDevice);
            EXPECT_TRUE(h.window.log.empty());
            continue;
        }
        EXPECT_THAT(box.text, AllOf(StartsWith(std::string(kNoDevice) + "\n\n"), HasSubstr(k.hint),
                                    HasSubstr("udev rule 60-kzisp.rules")));
        const std::string hint = box.text.substr(std::string(kNoDevice).size() + 2);
        EXPECT_EQ(h.window.log, std::vector<std::string>{hint});
    }
}

TEST(ControllerPermission, PresenceCheckKeepsItsTextAndLogsTheHint) {
    ScenarioHarness h("KZM30220:locked");
    h.embed("DeviceChangeCheck=1\r\nDeviceDisconnectText=D\r\n");
    UpdateController& c = h.startUp();
    h.window.log.clear();
    c.deviceChanged(DeviceChange::Arrived);
    h.window.runTimers();
    EXPECT_EQ(h.window.controls.message, "D");
    EXPECT_EQ(h.window.controls.startEnabled, false);
    ASSERT_EQ(h.window.log.size(), 1u);
    EXPECT_THAT(h.window.log.front(), AllOf(HasSubstr("sim/0/kzm30220 (5E1B:4537)"),
                                            HasSubstr("udev rule 60-kzisp.rules")));

    h.chip.backend.detachAll();
    h.window.log.clear();
    c.deviceChanged(DeviceChange::Left);
    h.window.runTimers();
    EXPECT_EQ(h.window.controls.message, "D");
    EXPECT_TRUE(h.window.log.empty());
}

}  // namespace
}  // namespace kzisp::test
