// The device presence monitor and the device-info command.
#include <gtest/gtest.h>

#include <optional>

#include "controller/scenario_harness.h"

namespace kzisp::test {
namespace {

constexpr const char* kTexts =
    "DeviceChangeCheck=1\r\nDeviceConnectText=C\r\nDeviceDisconnectText=D\r\n"
    "ISPFWUpdatedMsg=U\r\nCloseSetting=3\r\nCheckBootLoaderID=1\r\n";

enum class Before { Nothing, FwUpdated, OneUpdate };

TEST(ControllerPresence, StateTableAfterACheck) {
    struct Case {
        const char* name;
        const char* settings;
        bool attached;
        Before before;
        std::optional<bool> start;  // nullopt: left as it was
        const char* message;        // "prev": left as it was
    } const cases[] = {
        {"no device", "", false, Before::Nothing, false, "D"},
        {"device, one-time off", "", true, Before::Nothing, true, "C"},
        {"version = CurVersion", "ProgramOneTime=1\r\nCurVersion=0x0100\r\n", true, Before::Nothing,
         false, "U"},
        {"version > CurVersion", "ProgramOneTime=1\r\nCurVersion=255\r\n", true, Before::Nothing,
         false, "U"},
        {"version < CurVersion", "ProgramOneTime=1\r\nCurVersion=0x0101\r\n", true, Before::Nothing,
         true, "C"},
        {"after FwUpdated", "ProgramOneTime=1\r\nCurVersion=0x0100\r\n", true, Before::FwUpdated,
         false, "prev"},
        {"after one update", "ProgramOneTime=1\r\nCurVersion=0x0109\r\n", true, Before::OneUpdate,
         std::nullopt, "prev"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ScenarioHarness h;
        h.embed(std::string(kTexts) + k.settings);
        if (!k.attached) h.chip.backend.detachAll();
        UpdateController& c = h.startUp();
        if (k.before == Before::FwUpdated) c.noteFirmwareUpdated();
        if (k.before == Before::OneUpdate) {
            ASSERT_TRUE(h.runUpdate());
        }
        h.window.controls.startEnabled.reset();
        h.window.controls.message = "prev";
        h.chip.clock.clearWaits();

        c.deviceChanged(kDeviceRemoval);
        EXPECT_EQ(h.chip.clock.waits().front(),
                  (VirtualClock::Wait{VirtualClock::WaitKind::Delay, 3000}));
        EXPECT_EQ(h.window.controls.startEnabled, k.start);
        EXPECT_EQ(h.window.controls.message, k.message);
    }
}

TEST(ControllerPresence, OtherEventsAndAMonitorThatIsOffDoNothing) {
    struct Case {
        const char* settings;
        uint32_t event;
    } const cases[] = {{kTexts, 0x0007}, {kTexts, 0x8001}, {"DeviceConnectText=C\r\n", 0x8000}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.event);
        ScenarioHarness h;
        h.embed(k.settings);
        UpdateController& c = h.startUp();
        h.window.calls.clear();
        h.chip.clock.clearWaits();
        const int opens = h.chip.backend.openCount();
        c.deviceChanged(k.event);
        EXPECT_TRUE(h.chip.clock.waits().empty());
        EXPECT_TRUE(h.window.calls.empty()) << testing::PrintToString(h.window.calls);
        EXPECT_EQ(h.chip.backend.openCount(), opens);
    }
}

TEST(ControllerDeviceInfo, SendsTheRequestAndShowsVidPidAndRev) {
    ScenarioHarness h("KZM30220:inforev=0x1234");
    h.embed("");
    UpdateController& c = h.startUp();
    c.queryDeviceInfo();
    EXPECT_EQ(h.window.controls.deviceInfo, (DeviceInfoTexts{"0x5E1B", "0x4537", "0x1234"}));
    const std::vector<ExchangeRecord> log = h.chip.device->exchangeLog();
    ASSERT_FALSE(log.empty());
    const ExchangeRecord& sent = log.front();
    EXPECT_EQ(sent.direction, ExchangeDirection::HostToDevice);
    const std::vector<uint8_t> request{0x00, 0xAA, 0x55, 0xA5, 0x5A, 0xFF, 0x00, 0x33, 0x01, 0x00};
    // An 8-byte report carries as much of the 64-byte request as fits.
    EXPECT_EQ(sent.bytes, std::vector<uint8_t>(request.begin(), request.begin() + 9));
}

TEST(ControllerDeviceInfo, SmallRevisionShowsTwoDigitsAndFailureEmptiesTheTexts) {
    ScenarioHarness h("KZM30220:inforev=5,fault=readfail@report=2");
    h.embed("");
    UpdateController& c = h.startUp();
    h.window.controls.deviceInfo = {"old", "old", "old"};
    c.queryDeviceInfo();  // the reply fails
    EXPECT_EQ(c.deviceInfo(), DeviceInfoTexts{});
    EXPECT_EQ(h.window.controls.deviceInfo, DeviceInfoTexts{});
    c.queryDeviceInfo();
    EXPECT_EQ(h.window.controls.deviceInfo.revision, "0x05");

    h.chip.backend.detachAll();
    c.queryDeviceInfo();
    EXPECT_EQ(h.window.controls.deviceInfo.vid, "");
}

TEST(ControllerDeviceInfo, OnlyInEmbeddedMode) {
    ScenarioHarness h;
    UpdateController& c = h.startUp();
    h.window.calls.clear();
    c.queryDeviceInfo();
    EXPECT_TRUE(h.chip.device->exchangeLog().empty());
    EXPECT_TRUE(h.window.calls.empty()) << testing::PrintToString(h.window.calls);
}

}  // namespace
}  // namespace kzisp::test
