// The presence that looks again and again: arrivals, departures after the grace time, held
// devices, and what the first look reports.
#include "services/polling_presence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kzisp {
namespace {

constexpr uint64_t kGone = PollingPresence::kGoneAfterMs;

struct Watch {
    std::vector<std::string> present;
    std::vector<DeviceEvent> events;
    PollingPresence presence;

    explicit Watch(PollingPresence::FirstLook first) : presence([this] { return present; }, first) {
        presence.start([this](const DeviceEvent& e) { events.push_back(e); });
    }
    std::vector<DeviceEvent> look(uint64_t ms) {
        events.clear();
        presence.look(ms);
        return events;
    }
};

DeviceEvent arrived(const std::string& path) {
    return {DeviceChange::Arrived, path};
}
DeviceEvent left(const std::string& path) {
    return {DeviceChange::Left, path};
}
using Events = std::vector<DeviceEvent>;

TEST(PollingPresence, FirstLookReportsArrivalsOrOnlyNotesWhatIsThere) {
    Watch station(PollingPresence::FirstLook::Arrivals);
    station.present = {"a", "b"};
    EXPECT_EQ(station.look(0), (Events{arrived("a"), arrived("b")}));
    EXPECT_EQ(station.look(200), Events{});

    Watch window(PollingPresence::FirstLook::Silent);
    window.present = {"a"};
    EXPECT_EQ(window.look(0), Events{});
    window.present = {"a", "c"};
    EXPECT_EQ(window.look(200), Events{arrived("c")});
}

// A device that re-enumerates is gone for a moment: it neither leaves nor arrives again.
// Only a port empty for the whole grace time leaves, and what comes back then is new.
TEST(PollingPresence, LeavesOnlyAfterTheGraceTime) {
    Watch w(PollingPresence::FirstLook::Arrivals);
    w.present = {"a"};
    w.look(0);
    w.present = {};
    EXPECT_EQ(w.look(100), Events{});
    EXPECT_EQ(w.presence.nextDue(), 100 + kGone);
    w.present = {"a"};
    EXPECT_EQ(w.look(100 + kGone - 1), Events{}) << "back within the grace time: the same";
    EXPECT_EQ(w.presence.nextDue(), std::nullopt);
    w.present = {};
    EXPECT_EQ(w.look(5000), Events{});
    EXPECT_EQ(w.look(5000 + kGone - 1), Events{});
    EXPECT_EQ(w.look(5000 + kGone), Events{left("a")});
    EXPECT_EQ(w.presence.nextDue(), std::nullopt);
    w.present = {"a"};
    EXPECT_EQ(w.look(9000), Events{arrived("a")});
}

// A device being programmed may vanish for longer than the grace time; it stays known,
// and its absence counts only from the first look after it is released.
TEST(PollingPresence, AHeldDeviceNeverLeaves) {
    Watch w(PollingPresence::FirstLook::Arrivals);
    w.present = {"a"};
    w.look(0);
    w.presence.hold("a", true);
    w.present = {};
    EXPECT_EQ(w.look(100), Events{});
    EXPECT_EQ(w.look(100 + 10 * kGone), Events{});
    EXPECT_EQ(w.presence.nextDue(), std::nullopt);
    w.presence.hold("a", false);
    EXPECT_EQ(w.look(30000), Events{});
    EXPECT_EQ(w.presence.nextDue(), 30000 + kGone);
    EXPECT_EQ(w.look(30000 + kGone), Events{left("a")});
    w.presence.hold("unknown", true);  // a path it never saw changes nothing
    EXPECT_EQ(w.look(40000), Events{});
}

TEST(PollingPresence, ReportsNothingBeforeStartOrAfterStop) {
    std::vector<std::string> present{"a"};
    int lists = 0;
    PollingPresence presence(
        [&] {
            ++lists;
            return present;
        },
        PollingPresence::FirstLook::Arrivals);
    presence.look(0);
    EXPECT_EQ(lists, 0);
    std::vector<DeviceEvent> events;
    ASSERT_TRUE(presence.start([&](const DeviceEvent& e) { events.push_back(e); }));
    presence.look(10);
    EXPECT_EQ(events, Events{arrived("a")});
    presence.stop();
    present = {"a", "b"};
    presence.look(20);
    EXPECT_EQ(events, Events{arrived("a")});
}

// A callback that stops the presence hears no more events of the same look.
TEST(PollingPresence, ACallbackThatStopsEndsTheLook) {
    std::vector<std::string> present{"a", "b", "c"};
    PollingPresence presence([&] { return present; }, PollingPresence::FirstLook::Arrivals);
    std::vector<DeviceEvent> events;
    presence.start([&](const DeviceEvent& e) {
        events.push_back(e);
        presence.stop();
    });
    presence.look(0);
    EXPECT_EQ(events, Events{arrived("a")});
}

}  // namespace
}  // namespace kzisp
