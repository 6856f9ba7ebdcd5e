// The bridge between the kernel's uhid records and the simulated chip: the identity it
// creates the device with, report framing in both directions, the re-creation once the
// chip has changed identity and the host has left it, and the unplug.
#include "uhid_bridge.h"

#include <gtest/gtest.h>

#include "hid/report_descriptor.h"

namespace kzisp::vm {
namespace {

using Bytes = std::vector<uint8_t>;

const Bytes kBootRequest{0x00, 0xAA, 0x55, 0xA5, 0x5A, 0xFF, 0x00, 0x33, 0xCC};
const Bytes kInfoRequest{0x00, 0xAA, 0x55, 0xA5, 0x5A, 0xFF, 0x00, 0x33, 0x01};

class BridgeTest : public ::testing::Test {
  protected:
    void start(const std::string& spec, std::optional<uint32_t> unplugAfter = {},
               std::string phys = UhidBridge::kDefaultPhys) {
        SimConfig config;
        std::string error;
        ASSERT_TRUE(parseSimulationSpec(spec, config, error)) << error;
        bridge.emplace(config, unplugAfter, std::move(phys));
        const auto created = parseCreate2(bridge->plugIn());
        ASSERT_TRUE(created);
        identity = created->identity;
        const auto parsed = parseReportDescriptor(created->descriptor);
        ASSERT_TRUE(parsed.ok()) << parsed.error;
        reportLength = parsed.summary->featureReportLength();
        ASSERT_TRUE(bridge->onEvent(makeKernelEvent(UhidType::Open)).empty());
    }

    std::vector<UhidEvent> send(Bytes report, uint32_t id = 1) {
        report.resize(reportLength, 0);
        return bridge->onEvent(makeKernelEvent(UhidType::SetReport, id, report[0], report));
    }

    std::vector<UhidEvent> get(uint32_t id = 2) {
        return bridge->onEvent(makeKernelEvent(UhidType::GetReport, id));
    }

    static UhidIncoming only(const std::vector<UhidEvent>& events) {
        EXPECT_EQ(events.size(), 1u);
        if (events.empty()) return {};
        return parseUhidEvent(events[0]).value_or(UhidIncoming{});
    }

    std::optional<UhidBridge> bridge;
    UhidIdentity identity;
    uint16_t reportLength = 0;
};

TEST_F(BridgeTest, CreatesTheApplicationFirmwaresIdentityWithTheChipsReportLength) {
    struct Case {
        const char* spec;
        uint16_t product;
        uint16_t version;
        uint16_t length;
    };
    const Case cases[] = {
        {"KZM30220", 0x4537, 0x0100, 9},
        {"KZM32640:pid=1234,version=0x0109", 0x1234, 0x0109, 65},
        {"KZM30220:boot", 0x7300, 0x0001, 9},  // already in its boot loader
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        start(c.spec);
        EXPECT_EQ(identity.vendor, 0x5E1B);
        EXPECT_EQ(identity.product, c.product);
        EXPECT_EQ(identity.version, c.version);
        EXPECT_EQ(reportLength, c.length);
    }
}

TEST_F(BridgeTest, ReadRepliesStartWithTheReportNumberAndCarryTheWholeReport) {
    start("KZM32640:inforev=0x0A0B");
    EXPECT_EQ(only(send(kInfoRequest, 5)).error, 0);
    const UhidIncoming reply = only(get(6));
    EXPECT_EQ(reply.type, UhidType::GetReportReply);
    EXPECT_EQ(reply.id, 6u);
    EXPECT_EQ(reply.error, 0);
    ASSERT_EQ(reply.data.size(), 65u);
    EXPECT_EQ(reply.data[0], 0x00);  // report number, then the payload
    EXPECT_EQ(reply.data[1], 0x0B);
    EXPECT_EQ(reply.data[2], 0x0A);
}

TEST_F(BridgeTest, RefusesWhatIsNotAFeatureReport) {
    start("KZM30220");
    Bytes report = kInfoRequest;
    UhidEvent output = makeKernelEvent(UhidType::SetReport, 3, 0, report);
    output[9] = 1;  // an output report
    EXPECT_NE(only(bridge->onEvent(output)).error, 0);
    UhidEvent input = makeKernelEvent(UhidType::GetReport, 4);
    input[9] = 2;  // an input report
    EXPECT_NE(only(bridge->onEvent(input)).error, 0);
    EXPECT_NE(only(bridge->onEvent(makeKernelEvent(UhidType::SetReport, 5, 0, {}))).error, 0);
    // A cut record is not answered at all, rather than answered with made-up data.
    EXPECT_TRUE(bridge->onEvent(Bytes(input.begin(), input.begin() + 6)).empty());
}

// The host follows a board through the switch by its port, the HID_PHYS of the bridge.
TEST_F(BridgeTest, KeepsTheDeviceThroughTheSwitchAndReidentifiesOnceLeftAlone) {
    start("KZM32640", {}, "fixture-socket-3");
    EXPECT_EQ(identity.phys, "fixture-socket-3");
    const uint16_t bootPid = bridge->device().chip().bootPid;
    ASSERT_NE(bootPid, identity.product);
    EXPECT_EQ(only(send(kBootRequest)).error, 0);
    EXPECT_TRUE(bridge->device().inBootLoader());
    // Open: the host is at work, the interface stays as it is.
    EXPECT_FALSE(bridge->identityPending());
    EXPECT_TRUE(bridge->reidentify().empty());

    EXPECT_TRUE(bridge->onEvent(makeKernelEvent(UhidType::Close)).empty());
    EXPECT_TRUE(bridge->identityPending());
    // The host comes back before the caller's quiet time is over: still nothing to do.
    EXPECT_TRUE(bridge->onEvent(makeKernelEvent(UhidType::Open)).empty());
    EXPECT_FALSE(bridge->identityPending());
    bridge->onEvent(makeKernelEvent(UhidType::Close));

    const auto events = bridge->reidentify();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(parseUhidEvent(events[0])->type, UhidType::Destroy);
    const auto created = parseCreate2(events[1]);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->identity.product, bootPid);
    EXPECT_EQ(created->identity.version, 0x0001);
    EXPECT_EQ(created->identity.phys, "fixture-socket-3");
    EXPECT_FALSE(bridge->identityPending());
    EXPECT_TRUE(bridge->reidentify().empty());
}

TEST_F(BridgeTest, UnplugsAfterTheGivenNumberOfReportsAndThenStaysSilent) {
    for (const char* spec : {"KZM30220", "KZM30220:fault=unplug@report=3"}) {
        SCOPED_TRACE(spec);
        start(spec, std::string(spec).find("fault") == std::string::npos
                        ? std::optional<uint32_t>(3)
                        : std::nullopt);
        EXPECT_EQ(send(kInfoRequest).size(), 1u);
        EXPECT_EQ(get().size(), 1u);
        EXPECT_FALSE(bridge->unplugged());
        const auto events = send(kInfoRequest);
        ASSERT_EQ(events.size(), 2u);  // the third report is answered, then the device goes
        EXPECT_EQ(parseUhidEvent(events[1])->type, UhidType::Destroy);
        EXPECT_TRUE(bridge->unplugged());
        EXPECT_FALSE(bridge->present());
        EXPECT_TRUE(get().empty());
        EXPECT_TRUE(bridge->onEvent(makeKernelEvent(UhidType::Close)).empty());
    }
}

}  // namespace
}  // namespace kzisp::vm
