// Each fault kind fires at its trigger and nowhere else.
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim_fixture.h"

namespace kzisp::test {
namespace {

// Results as numbers, so that a check of the sum can add its own marker.
int codeOf(IspResult result) {
    return static_cast<int>(result);
}

int versionOf(IspClient& isp) {
    uint32_t v = 0;
    return codeOf(isp.getFirmwareVersion(kFirstCommandSet, v));
}

TEST_F(SimTest, EachFaultKindFiresAtItsTrigger) {
    struct Case {
        const char* spec;
        // The operations run in order and the results each one must give.
        std::vector<std::function<int(IspClient&)>> ops;
        std::vector<int> results;
    };
    const auto password = [](IspClient& cmd) {
        return codeOf(cmd.comparePassword(kFirstCommandSet, kPassword));
    };
    const auto checksum = [](IspClient& cmd) {
        uint16_t sum = 0;
        const IspResult r = cmd.getCheckSum(kFirstCommandSet, 0, 0, sum);
        return r == IspResult::Ok && sum != 0xB0B1 ? 100 + codeOf(r)
                                                   : codeOf(r);  // 100+: the sum was right
    };
    const Case cases[] = {
        // Report 3 is the second command's send.
        {"KZM30220:boot,fault=sendfail@report=3",
         {versionOf, versionOf, versionOf},
         {codeOf(IspResult::Ok), codeOf(IspResult::SendFailed), codeOf(IspResult::Ok)}},
        {"KZM30220:boot,fault=readfail@cmd=01#2",
         {versionOf, versionOf, versionOf},
         {codeOf(IspResult::Ok), codeOf(IspResult::ReadFailed), codeOf(IspResult::Ok)}},
        {"KZM30220:boot,fault=echo@cmd=01#2",
         {versionOf, versionOf, versionOf},
         {codeOf(IspResult::Ok), codeOf(IspResult::EchoMismatch), codeOf(IspResult::Ok)}},
        {"KZM30220:boot,fault=nak@cmd=02",
         {password, password},
         {codeOf(IspResult::NotAcknowledged), codeOf(IspResult::Ok)}},
        // A version or code option word is no status: the nak waits for the next reply
        // that carries one.
        {"KZM30220:boot,fault=nak@report=1",
         {versionOf, password, password},
         {codeOf(IspResult::Ok), codeOf(IspResult::NotAcknowledged), codeOf(IspResult::Ok)}},
        // Busy has no meaning in the first set: the acknowledgement is missing.
        {"KZM30220:boot,fault=busy@cmd=02",
         {password, password},
         {codeOf(IspResult::NotAcknowledged), codeOf(IspResult::Ok)}},
        {"KZM30220:boot,blank,fault=checksum@cmd=06",
         {checksum, checksum},
         {codeOf(IspResult::Ok), 100 + codeOf(IspResult::Ok)}},
        // Unplugged after report 2: the next command finds nobody.
        {"KZM30220:boot,fault=unplug@report=2",
         {versionOf, versionOf},
         {codeOf(IspResult::Ok), codeOf(IspResult::SendFailed)}},
        {"KZM30220:boot,fault=unplug@cmd=02",
         {versionOf, password, versionOf},
         {codeOf(IspResult::Ok), codeOf(IspResult::SendFailed), codeOf(IspResult::SendFailed)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        plug(c.spec);
        std::vector<int> results;
        for (const auto& op : c.ops) results.push_back(op(isp));
        EXPECT_EQ(results, c.results);
        EXPECT_EQ(device->firedFaults(), config.faults);
        EXPECT_TRUE(device->pendingFaults().empty());
        EXPECT_TRUE(device->misplacedFaults().empty());
    }
}

// A read-side rule aimed at a command whose own reply does not suit it fires on the next
// command's reply that does; the simulator keeps note of that, so the front end can say the
// test missed its aim. A reply fetched by the second set's poll still answers its command.
TEST_F(SimTest, AFaultThatLandsOnAnotherCommandsReplyIsNoted) {
    const auto password = [](IspClient& cmd) {
        return codeOf(cmd.comparePassword(kFirstCommandSet, kPassword));
    };
    struct Case {
        const char* spec;
        std::function<void()> run;
        std::vector<std::pair<std::string, std::optional<uint8_t>>> misplaced;
    };
    const Case cases[] = {
        // The version reply carries a word, not a status: the nak lands on the password's.
        {"KZM30220:boot,fault=nak@cmd=01",
         [&] {
             EXPECT_EQ(versionOf(isp), codeOf(IspResult::Ok));
             EXPECT_EQ(password(isp), codeOf(IspResult::NotAcknowledged));
         },
         {{"nak@cmd=01", 0x02}}},
        // The 64-byte family's password gets no reply at all.
        {"KZR3011x:boot,fault=nak@cmd=02",
         [this] {
             EXPECT_EQ(isp.comparePassword(kLongCommandSet, kPassword), IspResult::Ok);
             EXPECT_EQ(isp.enableErase(kLongCommandSet, 0,
                                       static_cast<uint8_t>(device->memory().eraseCount)),
                       IspResult::Ok);
             std::array<uint8_t, 64> reply{};
             EXPECT_TRUE(isp.receiveData(reply));
         },
         {{"nak@cmd=02", 0x04}}},
        {"KZM325300:boot,blank,fault=busy:3@cmd=26",
         [this] {
             ASSERT_EQ(isp.enterIspMode(), IspResult::Ok);
             uint16_t sum = 0;
             EXPECT_EQ(isp.getCheckSum(kSecondCommandSet, 0, 0, sum), IspResult::Ok);
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        plug(c.spec);
        c.run();
        std::vector<std::pair<std::string, std::optional<uint8_t>>> misplaced;
        for (const MisplacedFault& m : device->misplacedFaults())
            misplaced.emplace_back(formatFaultRule(m.rule), m.landedOn);
        EXPECT_EQ(misplaced, c.misplaced);
        EXPECT_TRUE(device->pendingFaults().empty());
    }
}

TEST_F(SimTest, UnpluggedDeviceLeavesTheEnumeration) {
    plug("KZM30220:fault=unplug@report=1");
    ASSERT_TRUE(send(Bytes(8, 0)));
    EXPECT_FALSE(device->attached());
    EXPECT_FALSE(find());
    EXPECT_FALSE(send(Bytes(8, 0)));
}

TEST_F(SimTest, BusyFaultOnTheSecondSetCountsThroughThePoll) {
    plug("KZM325300:boot,blank,fault=busy:49@cmd=26,fault=busy:50@cmd=26#2");
    ASSERT_EQ(isp.enterIspMode(), IspResult::Ok);
    uint16_t sum = 0;
    ASSERT_EQ(isp.getCheckSum(kSecondCommandSet, 0, 0, sum), IspResult::Ok);
    EXPECT_EQ(isp.busyCount(), 49);
    EXPECT_EQ(sum, 0x8542);
    // Fifty busy replies exhaust the poll; the last busy reply fails the acknowledgement.
    EXPECT_EQ(isp.getCheckSum(kSecondCommandSet, 0, 0, sum), IspResult::NotAcknowledged);
    EXPECT_EQ(isp.busyCount(), 50);
    EXPECT_EQ(isp.getCheckSum(kSecondCommandSet, 0, 0, sum),
              IspResult::Ok);  // the real reply was kept
    expectNoProtocolErrors();
    EXPECT_TRUE(device->misplacedFaults().empty());
}

TEST_F(SimTest, BusyFaultByReportDelaysAPacketAcknowledgement) {
    // Reports: 1 = 20, 2 = 2A, 3 = read, 4 = 22, 5 = 2A, 6 = read, 7 = 25, 8 = 2A, 9 = read,
    // 10 = packet, 11 = its first acknowledgement read.
    plug("KZM325300:boot,fault=busy@report=11");
    ASSERT_EQ(isp.enterIspMode(), IspResult::Ok);
    ASSERT_EQ(isp.comparePassword(kSecondCommandSet, kPassword), IspResult::Ok);
    ASSERT_EQ(isp.enableProgram(kSecondCommandSet, 4, 1), IspResult::Ok);
    ASSERT_TRUE(isp.sendData(Bytes(8, 0x11)));
    Bytes ack(8, 0);
    ASSERT_TRUE(isp.receiveData(ack));
    EXPECT_EQ(ack[0], 0xF0);
    ASSERT_TRUE(isp.receiveData(ack));
    EXPECT_EQ(ack[0], 0xFA);
    expectNoProtocolErrors();
}

TEST_F(SimTest, ChecksumFaultReachesTheRawSumReplyOfTheSixtyFourByteFamily) {
    plug("KZR3055x:boot,blank,fault=checksum@cmd=04");
    ASSERT_EQ(
        isp.enableErase(kLongCommandSet, 0, static_cast<uint8_t>(device->memory().eraseCount)),
        IspResult::Ok);
    std::array<uint8_t, 64> reply{};
    ASSERT_TRUE(isp.receiveData(reply));
    EXPECT_EQ(reply[8] | reply[9] << 8, 0x8001);
}

}  // namespace
}  // namespace kzisp::test
