// The second set's Enable Check Data poll and the Enter ISP Mode retry.
#include <array>

#include "isp_fixture.h"

namespace kzisp::test {
namespace {

constexpr std::array<uint8_t, 4> kPassword{9, 8, 7, 6};

std::vector<Wait> commandThenPolls(int commandWait, int polls) {
    std::vector<Wait> waits{ispWait(commandWait)};
    waits.insert(waits.end(), static_cast<std::size_t>(polls), ispWait(10));
    return waits;
}

class IspBusyPollTest : public IspTest {
  protected:
    void queueBusy(uint8_t code, int count) {
        for (int i = 0; i < count; ++i) device->queueReply(answer(code, 0, kBusyStatus));
    }
};

TEST_F(IspBusyPollTest, FiftyBusyRepliesEndThePollAndFailAnAcknowledgedCommand) {
    queueBusy(0x22, kBusyPollLimit);
    queue({acked(0x22)});  // a 51st read would turn this into success

    EXPECT_EQ(isp.comparePassword(kSecondCommandSet, kPassword), IspResult::NotAcknowledged);
    EXPECT_EQ(sentPayloads(), (std::vector<Bytes>{{0x22, 0xAA, 0x55, 0x00, 9, 8, 7, 6},
                                                  {0x2A, 0xAA, 0x55, 0x00, 0, 0, 0, 0}}));
    EXPECT_EQ(device->readCount(), kBusyPollLimit);
    EXPECT_EQ(isp.busyCount(), kBusyPollLimit);
    EXPECT_EQ(clock.waits(), commandThenPolls(5, kBusyPollLimit));
}

// The poll cannot tell a busy device from a data word of F0F0F0F0, so the last reply
// stands as the answer of a reading command.
TEST_F(IspBusyPollTest, FiftyBusyRepliesToAVersionReadGiveTheBusyWord) {
    queueBusy(0x21, kBusyPollLimit);
    uint32_t version = 0;

    EXPECT_EQ(isp.getFirmwareVersion(kSecondCommandSet, version), IspResult::Ok);
    EXPECT_EQ(version, kBusyStatus);
    EXPECT_EQ(device->readCount(), kBusyPollLimit);
}

TEST_F(IspBusyPollTest, BusyRepliesAreCountedAfreshForEveryPoll) {
    queueBusy(0x25, 3);
    queue({acked(0x25)});

    EXPECT_EQ(isp.enableProgram(kSecondCommandSet, 4, 16), IspResult::Ok);
    EXPECT_EQ(isp.busyCount(), 3);
    EXPECT_EQ(device->readCount(), 4);
    EXPECT_EQ(device->sent().size(), 2u);
    EXPECT_EQ(clock.waits(), commandThenPolls(5, 4));

    queue({acked(0x23)});
    EXPECT_EQ(isp.setEncryptionAlgorithm(kSecondCommandSet, 0), IspResult::Ok);
    EXPECT_EQ(isp.busyCount(), 0);
}

// Only the status word means busy; the reply that ends the poll is judged by the caller.
TEST_F(IspBusyPollTest, ABusyReplyWithAnyEchoKeepsPolling) {
    queue({answer(0x00, 0, kBusyStatus), acked(0x24)});
    EXPECT_EQ(isp.getEraseResult(kSecondCommandSet), IspResult::Ok);
    EXPECT_EQ(device->readCount(), 2);
}

TEST_F(IspBusyPollTest, EnterIspModeRetriesOnceAfterAWrongEcho) {
    queue({acked(0x21), acked(0x20)});

    EXPECT_EQ(isp.enterIspMode(), IspResult::Ok);
    const Bytes command{0x20, 0xAA, 0x55, 0x00, 0, 0, 0, 0};
    const Bytes poll{0x2A, 0xAA, 0x55, 0x00, 0, 0, 0, 0};
    EXPECT_EQ(sentPayloads(), (std::vector<Bytes>{command, poll, command, poll}));
    EXPECT_EQ(device->readCount(), 2);
    EXPECT_EQ(clock.waits(), (std::vector<Wait>{ispWait(5), ispWait(10), ispWait(5), ispWait(10)}));
}

}  // namespace
}  // namespace kzisp::test
