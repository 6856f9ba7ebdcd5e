// arrive= and leave= played out: a device is plugged in exactly while one of its stretches
// covers the moment, and the schedule names the next moment anything changes.
#include "sim/sim_presence.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kzisp {
namespace {

// Parses spec into a fresh config, returns its presence list through the out parameter and builds
// the chip from that same config.
std::shared_ptr<SimBootLoader> device(const char* spec, std::vector<SimPresence>& presence) {
    SimConfig config;
    std::string error;
    EXPECT_TRUE(parseSimulationSpec(spec, config, error)) << error;
    presence = config.presence;
    return std::make_shared<SimBootLoader>(config);
}

TEST(SimPresence, DevicesComeAndGoAtTheirMoments) {
    std::vector<SimPresence> always;
    std::vector<SimPresence> late;
    std::vector<SimPresence> twice;
    const auto a = device("KZM30220", always);
    const auto b = device("KZM30220:arrive=1000", late);
    const auto c = device("KZM30220:leave=500,arrive=2000,leave=3000", twice);
    // Devices and their presence lists are passed in matching order.
    SimPresenceSchedule schedule({a, b, c}, {always, late, twice});

    struct Moment {
        uint64_t ms;
        bool a, b, c;
        std::optional<uint64_t> next;
    };
    // Times are in milliseconds. c is present from the start until 500, absent until 2000, then
    // present until 3000. A leave takes effect at its exact moment, and once no change lies ahead
    // nextChangeAfter gives nullopt.
    const Moment moments[] = {
        {0, true, false, true, 500},
        {499, true, false, true, 500},
        {500, true, false, false, 1000},
        {1000, true, true, false, 2000},
        {2500, true, true, true, 3000},
        {3000, true, true, false, std::nullopt},
        {9000, true, true, false, std::nullopt},
    };
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.ms);
        schedule.applyAt(m.ms);
        EXPECT_EQ(a->attached(), m.a);
        EXPECT_EQ(b->attached(), m.b);
        EXPECT_EQ(c->attached(), m.c);
        EXPECT_EQ(schedule.nextChangeAfter(m.ms), m.next);
    }
}

}  // namespace
}  // namespace kzisp
