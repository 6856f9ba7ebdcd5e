// What the command object keeps between operations: the persistent 64-byte send and
// reply buffers, the device IDs; and the sizes it refuses before touching the device.
#include <array>
#include <numeric>

#include "isp_fixture.h"

namespace kzisp::test {
namespace {

// Fills key32 with 0x10 to 0x2F so bytes a form copies from the key are recognisable in later
// payloads.
class IspLongFormTest : public IspTest {
  protected:
    IspLongFormTest() {
        plug(kLongReport);
        std::iota(key32.begin(), key32.end(), uint8_t{0x10});
    }

    // Tests call this only after a command went out, so the list is never empty here.
    Bytes lastPayload() const { return sentPayloads(64).back(); }

    // Payload bytes from..to-1 of the last command.
    Bytes lastBytes(std::size_t from, std::size_t to) const {
        const Bytes payload = lastPayload();
        return Bytes(payload.begin() + static_cast<std::ptrdiff_t>(from),
                     payload.begin() + static_cast<std::ptrdiff_t>(to));
    }

    // The key occupies payload bytes 4 to 35, so keyBytes(13, 36) is key32[9..32); from must be at
    // least 4.
    Bytes keyBytes(std::size_t from, std::size_t to) const {
        return Bytes(key32.begin() + static_cast<std::ptrdiff_t>(from - 4),
                     key32.begin() + static_cast<std::ptrdiff_t>(to - 4));
    }

    std::array<uint8_t, 32> key32{};
};

TEST_F(IspLongFormTest, PasswordCommandKeepsBytes4And5AndClears6To9) {
    queue({acked(0x05)});
    ASSERT_EQ(isp.enableProgram(kLongCommandSet, 0x00012345, 0x0400), IspResult::Ok);
    ASSERT_EQ(isp.comparePassword(kLongCommandSet, kNoPassword), IspResult::Ok);
    // Bytes 4 and 5 keep enableProgram's 0x2345 little-endian; everything after them reads zero.
    EXPECT_EQ(lastBytes(0, 12), (Bytes{0x02, 0xAA, 0x55, 0x00, 0x45, 0x23, 0, 0, 0, 0, 0, 0}));
}

TEST_F(IspLongFormTest, FormsWriteOnlyTheirOwnBytes) {
    ASSERT_EQ(isp.setEncryptionAlgorithmLong(key32), IspResult::Ok);

    ASSERT_EQ(isp.setEncryptionAlgorithmLong(std::array<uint8_t, 4>{1, 2, 3, 4}), IspResult::Ok);
    // The 4-byte form writes bytes 4 to 7 and zeroes 8 to 12; bytes 13 to 35 still hold the
    // 32-byte key.
    EXPECT_EQ(lastBytes(0, 13), (Bytes{0x03, 0xAA, 0x55, 0x00, 1, 2, 3, 4, 0, 0, 0, 0, 0}));
    EXPECT_EQ(lastBytes(13, 36), keyBytes(13, 36));

    ASSERT_EQ(isp.enableErase(kLongCommandSet, 0x3456, 0x21), IspResult::Ok);
    // 0x3456 lands little-endian at bytes 4 and 5 and 0x21 at byte 8; bytes 13 to 35 keep the key.
    EXPECT_EQ(lastBytes(0, 10), (Bytes{0x04, 0xAA, 0x55, 0x00, 0x56, 0x34, 0, 0, 0x21, 0}));
    EXPECT_EQ(lastBytes(10, 13), (Bytes{0, 0, 0}));
    EXPECT_EQ(lastBytes(13, 36), keyBytes(13, 36));

    queue({acked(0x01)});
    uint32_t version = 0;
    uint32_t security = 0;
    ASSERT_EQ(isp.getFirmwareVersionLong(version, security), IspResult::Ok);
    // Only the command byte changes: bytes 4 to 9 are what enableErase left.
    EXPECT_EQ(lastBytes(0, 10), (Bytes{0x01, 0xAA, 0x55, 0x00, 0x56, 0x34, 0, 0, 0x21, 0}));
    EXPECT_EQ(lastBytes(36, 64), Bytes(28, 0));
}

TEST_F(IspLongFormTest, GetCodeOptionBuildsInAFreshBuffer) {
    ASSERT_EQ(isp.setEncryptionAlgorithmLong(key32), IspResult::Ok);
    queue({acked(0x09)});
    std::array<uint8_t, 32> block{};
    ASSERT_EQ(isp.getCodeOptionLong(block), IspResult::Ok);
    Bytes expected(64, 0);
    expected[0] = 0x09;
    expected[1] = 0xAA;
    expected[2] = 0x55;
    // The key set above is absent: only the command and header bytes are set.
    EXPECT_EQ(lastPayload(), expected);

    // ... and leaves the persistent buffer alone for the next form.
    EXPECT_EQ(isp.comparePassword(kLongCommandSet, kNoPassword), IspResult::Ok);
    // Bytes 4 and 5 still hold the key's 0x10 and 0x11, so getCodeOptionLong left the shared
    // buffer alone.
    EXPECT_EQ(lastBytes(4, 6), keyBytes(4, 6));
}

TEST_F(IspLongFormTest, EncryptionRefusesOtherSizesBeforeWaitingOrSending) {
    // One either side of 4 and 32, plus 0 and 64.
    for (std::size_t size : {0u, 3u, 5u, 31u, 33u, 64u}) {
        EXPECT_EQ(isp.setEncryptionAlgorithmLong(Bytes(size, 0x77)), IspResult::SendFailed) << size;
    }
    EXPECT_TRUE(device->sent().empty());
    EXPECT_TRUE(clock.waits().empty());
}

// A reply shorter than 64 bytes must not let an older reply's bytes pose as its data.
TEST_F(IspLongFormTest, VersionWordsNeverComeFromAnOlderReply) {
    Bytes full{0x01, 0xAA, 0x55, 0x00, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    queue({full});
    uint32_t version = 0;
    uint32_t security = 0;
    ASSERT_EQ(isp.getFirmwareVersionLong(version, security), IspResult::Ok);
    // Bytes 8 to 11 of the reply, read little-endian.
    ASSERT_EQ(version, 0x04030201u);

    plug(kShortReport, kPid + 1);
    queue({full});
    ASSERT_EQ(isp.getFirmwareVersionLong(version, security), IspResult::Ok);
    // version went in as 0x04030201, so reading 0 shows the call overwrote it rather than keeping
    // the earlier value.
    EXPECT_EQ(version, 0u);
    EXPECT_EQ(security, 0u);
}

TEST_F(IspTest, RawTransfersRefuseSizesOtherThan8And64) {
    for (std::size_t size : {0u, 1u, 7u, 9u, 63u, 65u}) {
        EXPECT_FALSE(isp.sendData(Bytes(size, 0x11))) << size;
        Bytes buffer(size, 0xEE);
        EXPECT_FALSE(isp.receiveData(buffer)) << size;
        // A refused receive leaves the 0xEE fill untouched.
        EXPECT_EQ(buffer, Bytes(size, 0xEE));
    }
    EXPECT_TRUE(device->sent().empty());
    EXPECT_EQ(device->readCount(), 0);
}

TEST_F(IspTest, StartsWithTheDefaultIdsAndKeepsTheOnesItIsGiven) {
    EXPECT_EQ(isp.vid(), 0x5E1B);
    EXPECT_EQ(isp.pid(), 0x7300);
    EXPECT_EQ(isp.busyCount(), 0);
    // setDeviceIds only stores the IDs; nothing reaches the device.
    isp.setDeviceIds(0x1234, 0xABCD);
    EXPECT_EQ(isp.vid(), 0x1234);
    EXPECT_EQ(isp.pid(), 0xABCD);
    EXPECT_TRUE(device->sent().empty());
}

}  // namespace
}  // namespace kzisp::test
