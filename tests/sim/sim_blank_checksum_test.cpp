// After a chip erase every blank-checked layout must report its blank checksum, whichever
// way the chip's sequence reads it; before the erase (old firmware) it must not.
#include "sim_fixture.h"

namespace kzisp::test {
namespace {

// Fixture methods drive the simulated chip in whichever command set it reports, with the erase
// value taken from the plugged memory layout.
class BlankChecksum : public SimTest {
  protected:
    // Password, erase with the layout's value, then the blank sum as the chip's sequence
    // reads it. False when a step fails.
    bool eraseAndReadBlank(uint16_t& sum, uint8_t eraseValue) {
        // The Second set enters ISP mode first and the First set does not. Family64 uses the long
        // command set with no password and takes the sum from the erase reply instead of a
        // checksum command.
        switch (device->chip().commandSet) {
            case SimCommandSet::Second:
                return isp.enterIspMode() == IspResult::Ok &&
                       isp.comparePassword(kSecondCommandSet, kPassword) == IspResult::Ok &&
                       isp.enableErase(kSecondCommandSet, 0, eraseValue) == IspResult::Ok &&
                       isp.getEraseResult(kSecondCommandSet) == IspResult::Ok &&
                       isp.getCheckSum(kSecondCommandSet, 0, 0, sum) == IspResult::Ok;
            case SimCommandSet::Family64: {
                std::array<uint8_t, 64> reply{};
                if (isp.comparePassword(kLongCommandSet, kNoPassword) != IspResult::Ok ||
                    isp.enableErase(kLongCommandSet, 0, eraseValue) != IspResult::Ok ||
                    !isp.receiveData(reply)) {
                    return false;
                }
                // Bytes 8 and 9 of the 64-byte reply hold the sum, low byte first.
                sum = static_cast<uint16_t>(reply[8] | reply[9] << 8);
                return true;
            }
            case SimCommandSet::First:
                return isp.comparePassword(kFirstCommandSet, kPassword) == IspResult::Ok &&
                       isp.enableErase(kFirstCommandSet, 0, eraseValue) == IspResult::Ok &&
                       isp.getEraseResult(kFirstCommandSet) == IspResult::Ok &&
                       isp.getCheckSum(kFirstCommandSet, 0, 0, sum) == IspResult::Ok;
        }
        // Reached only for a command set outside the three cases above.
        return false;
    }
    // The layout's eraseCount, narrowed to one byte, is the value erases send.
    uint8_t eraseValue() const { return static_cast<uint8_t>(device->memory().eraseCount); }
};

// Every layout a programming sequence blank-checks, by the chip name and revision that
// select it.
const char* const kBlankChecked[] = {
    "KZM30220:rev=0",  "KZM30220:rev=1",  "KZM31100:rev=0", "KZM31100:rev=1", "KZM31650",
    "KZM30220B",       "KZM31100B",       "KZM31870B",      "KZM325300",      "KZM30990C",
    "KZM30880D:rev=0", "KZM30880D:rev=1", "KZR3055x",       "KZR3033x",       "KZR3011x",
    "KZM323100B",      "KZR31100",        "KZR31210",
};

TEST_F(BlankChecksum, FreshlyErasedChipReportsItsLayoutsBlankChecksum) {
    for (const char* spec : kBlankChecked) {
        SCOPED_TRACE(spec);
        // Adds "boot" as one more option: "KZM31650" becomes "KZM31650:boot" and "KZM30220:rev=0"
        // becomes "KZM30220:rev=0,boot".
        plug(std::string(spec) + (std::string(spec).find(':') == std::string::npos ? ":" : ",") +
             "boot");
        uint16_t sum = 0;
        ASSERT_TRUE(eraseAndReadBlank(sum, eraseValue()));
        EXPECT_EQ(sum, device->memory().blankChecksum) << "memory " << device->memoryIndex();
        expectNoProtocolErrors();
    }
}

TEST_F(BlankChecksum, OldFirmwareIsNotBlankUntilErasedWithTheLayoutsValue) {
    for (const char* spec :
         {"KZM30220:boot", "KZM325300:boot", "KZR3055x:boot", "KZM323100B:boot"}) {
        SCOPED_TRACE(spec);
        plug(spec);
        uint16_t sum = 0;
        // Erases with a value one off the layout's. The result is ignored because steps may be
        // refused, and the sum is read again below.
        eraseAndReadBlank(sum, static_cast<uint8_t>(eraseValue() + 1));
        const SimCommandSet set = device->chip().commandSet;
        // Re-read for these two sets so the sum reflects flash after the attempt; for Family64 the
        // sum came from the erase reply.
        if (set == SimCommandSet::Second) {
            ASSERT_EQ(isp.getCheckSum(kSecondCommandSet, 0, 0, sum), IspResult::Ok);
        }
        if (set == SimCommandSet::First) {
            ASSERT_EQ(isp.getCheckSum(kFirstCommandSet, 0, 0, sum), IspResult::Ok);
        }
        // The old contents stay, so the sum differs, and the simulator records a protocol error
        // for the mismatched erase.
        EXPECT_NE(sum, device->memory().blankChecksum);
        EXPECT_FALSE(device->protocolErrors().empty());
    }
}

TEST_F(BlankChecksum, ReservedBytesSurviveTheEraseAndSumToTheBlankChecksum) {
    plug("KZM30880D:boot,rev=1");
    // A copy taken before the erase, so the reserved bytes can be compared with what was there.
    const Bytes before = device->flash();
    uint16_t sum = 0;
    ASSERT_TRUE(eraseAndReadBlank(sum, eraseValue()));
    const Bytes reserved = device->reservedBytes();
    ASSERT_EQ(reserved.size(), 16u);
    // The 16 reserved bytes match the start of flash both before and after the erase.
    EXPECT_TRUE(std::equal(reserved.begin(), reserved.end(), before.begin()));
    EXPECT_TRUE(std::equal(reserved.begin(), reserved.end(), device->flash().begin()));
    // Every other byte in the checksum range reads 0xFF after erase. The blank sum is therefore
    // the reserved bytes' sum plus 0xFF for each remaining byte, cut to 16 bits.
    const uint32_t rest = (device->memory().checksumLength - 16) * 0xFF;
    EXPECT_EQ(static_cast<uint16_t>(imageByteSum(reserved) + rest), device->memory().blankChecksum);
}

TEST_F(BlankChecksum, BlankReportGivesWayToTheHonestSumOnceWritten) {
    // The blank option starts the chip out reporting its blank checksum without an erase.
    plug("KZM323100B:boot,blank");
    uint16_t sum = 0;
    ASSERT_EQ(isp.getCheckSum(kFirstCommandSet, 0, 0, sum), IspResult::Ok);
    EXPECT_EQ(sum, 0x7ACC);
    ASSERT_EQ(isp.comparePassword(kFirstCommandSet, kPassword), IspResult::Ok);
    ASSERT_EQ(isp.enableProgram(kFirstCommandSet, 0, 1), IspResult::Ok);
    // One 64-byte packet of 0xFF whose first byte is 0x12.
    Bytes packet(64, 0xFF);
    packet[0] = 0x12;
    ASSERT_TRUE(isp.sendData(packet));
    ASSERT_EQ(isp.getCheckSum(kFirstCommandSet, 0, 0, sum), IspResult::Ok);
    // Once written, the reported sum counts 0x7600 bytes of 0xFF with one of them replaced by
    // 0x12, cut to 16 bits.
    EXPECT_EQ(sum, static_cast<uint16_t>(0x7600u * 0xFF - 0xFF + 0x12));
    expectNoProtocolErrors();
}

TEST_F(BlankChecksum, PageEraseBlanksOneCodeOptionPage) {
    for (const char* spec : {"KZM30880D:boot,rev=1", "KZM323100B:boot"}) {
        SCOPED_TRACE(spec);
        plug(spec);
        // The page address follows the report size: 0x0F00 for 8-byte reports, 0x3F00 otherwise.
        const uint16_t page = device->chip().reportSize == 8 ? 0x0F00 : 0x3F00;
        ASSERT_EQ(isp.comparePassword(kFirstCommandSet, kPassword), IspResult::Ok);
        ASSERT_EQ(isp.enableErase(kFirstCommandSet, page, 1), IspResult::Ok);
        uint16_t sum = 0;
        ASSERT_EQ(isp.getCheckSum(kFirstCommandSet, page, 1, sum), IspResult::Ok);
        EXPECT_EQ(sum, 0xFE00);
        expectNoProtocolErrors();
    }
}

TEST_F(BlankChecksum, ProtectedChipRefusesThePageErase) {
    plug("KZM30880D:boot,rev=1,codeoption=FFFFFFFFFFFFFDFF");  // security bit 1 of byte 6 clear
    ASSERT_EQ(isp.comparePassword(kFirstCommandSet, kPassword), IspResult::Ok);
    ASSERT_EQ(isp.enableErase(kFirstCommandSet, 0x0F00, 1), IspResult::Ok);
    // The erase command itself is acknowledged; the refusal shows only in the erase result.
    EXPECT_EQ(isp.getEraseResult(kFirstCommandSet), IspResult::NotAcknowledged);
    uint16_t sum = 0;
    ASSERT_EQ(isp.getCheckSum(kFirstCommandSet, 0x0F00, 1, sum), IspResult::Ok);
    EXPECT_NE(sum, 0xFE00);
    EXPECT_FALSE(device->protocolErrors().empty());
}

}  // namespace
}  // namespace kzisp::test
