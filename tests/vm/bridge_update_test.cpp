// Whole updates through the bridge's uhid records, with the kernel's part played in-process:
// the chip must end exactly as the in-process simulated chip ends, an unplug mid-update
// must fail the run, and a chip left in its boot loader must be found and updated again.
#include <gtest/gtest.h>

#include "catalogue/chip_catalogue.h"
#include "sim/sim_attach.h"
#include "simulated_update.h"
#include "uhid_loopback_backend.h"

namespace kzisp::vm {
namespace {

std::string example(const char* name) {
    return std::string(KZISP_SOURCE_DIR "/examples/") + name;
}

SimConfig configFor(const std::string& spec) {
    SimConfig config;
    std::string error;
    EXPECT_TRUE(parseSimulationSpec(spec, config, error)) << error;
    return config;
}

struct Example {
    const char* chip;
    const char* file;
};
const Example kExamples[] = {{"KZM30220", "kzm30220.qfw"}, {"KZM32640", "kzm32640.bin"}};

TEST(BridgeUpdate, LeavesTheSameMemoryAndWaitsAsTheInProcessChip) {
    for (const Example& e : kExamples) {
        SCOPED_TRACE(e.chip);
        const UpdateOptions options{e.chip, example(e.file)};
        SimHidBackend simBackend;
        const auto simulated = attachSimulatedDevice(simBackend, configFor(e.chip)).device;
        VirtualClock simClock;
        std::string error;
        ASSERT_TRUE(runSimulatedUpdate(simBackend, options, simClock, error)) << error;

        UhidBridge bridge(configFor(e.chip));
        UhidLoopbackBackend loopback(bridge);
        VirtualClock clock;
        ASSERT_TRUE(runSimulatedUpdate(loopback, options, clock, error)) << error;
        EXPECT_EQ(bridge.device().flash(), simulated->flash());
        EXPECT_EQ(bridge.device().codeOption(), simulated->codeOption());
        EXPECT_EQ(clock.waits(), simClock.waits());
        EXPECT_TRUE(bridge.device().protocolErrors().empty());
        // Back in user mode, as it was created: nothing to re-identify.
        EXPECT_FALSE(bridge.identityPending());
    }
}

TEST(BridgeUpdate, AnUnplugFailsTheRunAndANewDeviceUpdates) {
    const UpdateOptions options{"KZM30220", example("kzm30220.qfw")};
    std::string error;
    {
        UhidBridge bridge(configFor("KZM30220"), 120);
        UhidLoopbackBackend loopback(bridge);
        VirtualClock clock;
        EXPECT_FALSE(runSimulatedUpdate(loopback, options, clock, error));
        EXPECT_TRUE(bridge.unplugged());
        EXPECT_EQ(bridge.reports(), 120u);
        EXPECT_TRUE(loopback.enumerate().empty());
    }
    UhidBridge bridge(configFor("KZM30220"));
    UhidLoopbackBackend loopback(bridge);
    VirtualClock clock;
    EXPECT_TRUE(runSimulatedUpdate(loopback, options, clock, error)) << error;
}

TEST(BridgeUpdate, AChipLeftInItsBootLoaderIsFoundByItsIdsAndUpdated) {
    UhidBridge bridge(configFor("KZM30220"));
    UhidLoopbackBackend loopback(bridge);
    const uint16_t bootPid = bridge.device().chip().bootPid;
    UpdateOptions options{"KZM30220", example("kzm30220.qfw"), "11111111"};
    VirtualClock clock;
    std::string error;
    ASSERT_FALSE(runSimulatedUpdate(loopback, options, clock, error));
    EXPECT_NE(error.find("CompareISPPassword_02"), std::string::npos) << error;
    EXPECT_TRUE(bridge.device().inBootLoader());
    ASSERT_TRUE(bridge.identityPending());

    loopback.settle();
    EXPECT_EQ(loopback.created().identity.product, bootPid);
    options.password = "53190724";
    EXPECT_TRUE(runSimulatedUpdate(loopback, options, clock, error)) << error;
    EXPECT_FALSE(bridge.device().inBootLoader());
    // Back in user mode once the host lets go.
    loopback.settle();
    EXPECT_EQ(loopback.created().identity.product, 0x4537);
}

}  // namespace
}  // namespace kzisp::vm
