// Whole exchanges driven by hand with IspClient, one per command-set flavour: a correct
// update succeeds with no protocol error, and the ways a host can get it wrong fail.
#include "sim_fixture.h"

namespace kzisp::test {
namespace {

// Reads four image bytes as a little-endian word, so bytes F0 F1 F2 F3 give 0xF3F2F1F0.
uint32_t word(const FirmwareImage& image, uint32_t offset) {
    return uint32_t{image.data[offset]} | uint32_t{image.data[offset + 1]} << 8 |
           uint32_t{image.data[offset + 2]} << 16 | uint32_t{image.data[offset + 3]} << 24;
}

TEST_F(SimTest, FirstSetRunProgramsVerifiesAndReturnsToUserMode) {
    // codeoption= sets the chip's eight starting option bytes, all 0xFF here, which getCodeOption
    // reads back as two all-ones words.
    plug("KZM30220:codeoption=FFFFFFFFFFFFFFFF");
    enterBootLoader();
    const SimMemoryFacts& layout = device->memory();
    FirmwareImage image = makeImage(layout.checksumLength);
    // The option bytes sit in the image at twice the layout's codeOptionAddress.
    const uint32_t co = 2 * layout.codeOptionAddress;
    for (uint32_t i = 0; i < 8; ++i) image.data[co + i] = static_cast<uint8_t>(0xF0 + i);
    image.data[co + 6] = 0xF2;  // unprotected (mask 0x42 set), X'tal bits 0x30 as the chip's

    uint32_t version = 0;
    ASSERT_EQ(isp.getFirmwareVersion(kFirstCommandSet, version), IspResult::Ok);
    EXPECT_EQ(version, 0x00000100u);
    ASSERT_EQ(isp.comparePassword(kFirstCommandSet, kPassword), IspResult::Ok);
    std::array<uint32_t, 2> words{};
    ASSERT_EQ(isp.getCodeOption(kFirstCommandSet, words), IspResult::Ok);
    EXPECT_EQ(words, (std::array<uint32_t, 2>{0xFFFFFFFF, 0xFFFFFFFF}));
    ASSERT_EQ(isp.setEncryptionAlgorithm(kFirstCommandSet, 0), IspResult::Ok);
    // Erase runs over eraseCount units from address 0. Afterwards the checksum must equal the
    // layout's blank checksum.
    ASSERT_EQ(isp.enableErase(kFirstCommandSet, 0, static_cast<uint8_t>(layout.eraseCount)),
              IspResult::Ok);
    ASSERT_EQ(isp.getEraseResult(kFirstCommandSet), IspResult::Ok);
    uint16_t sum = 0;
    ASSERT_EQ(isp.getCheckSum(kFirstCommandSet, 0, 0, sum), IspResult::Ok);
    EXPECT_EQ(sum, layout.blankChecksum);
    // Programming starts at address 8, and the packets are taken from image byte 16, twice that
    // address. Packet i covers bytes 16 + 8i to 23 + 8i.
    ASSERT_EQ(isp.enableProgram(kFirstCommandSet, 8, layout.packetCount), IspResult::Ok);
    for (uint32_t i = 0; i < layout.packetCount; ++i) {
        ASSERT_TRUE(isp.sendData(std::span(image.data).subspan(16 + 8 * i, 8)));
    }
    // The option words are written apart from the packets. The read-back of the second word,
    // 0xF7F2F5F4, confirms that the chip took the 0xF2 byte.
    ASSERT_EQ(isp.setCodeOption(kFirstCommandSet, word(image, co), word(image, co + 4)),
              IspResult::Ok);
    ASSERT_EQ(isp.getCodeOption(kFirstCommandSet, words), IspResult::Ok);
    EXPECT_EQ(words[1], word(image, co + 4));
    ASSERT_EQ(isp.getCheckSum(kFirstCommandSet, 0, 0, sum), IspResult::Ok);
    // The final sum is the 16-bit byte sum of the first checksumLength image bytes, including the
    // reserved bytes that makeImage copied in.
    EXPECT_EQ(sum, sum16(image, layout.checksumLength));
    ASSERT_EQ(isp.returnUserMode(kFirstCommandSet), IspResult::Ok);

    EXPECT_FALSE(device->inBootLoader());
    const Bytes flash = device->flash();
    EXPECT_TRUE(
        std::equal(flash.begin(), flash.begin() + layout.checksumLength, image.data.begin()));
    expectNoProtocolErrors();
}

TEST_F(SimTest, FirstSetRefusesWhatAWrongHostWouldDo) {
    plug("KZM30220:boot");
    const uint8_t ec = static_cast<uint8_t>(device->memory().eraseCount);
    // Wrong password: refused, and nothing that needs it is accepted afterwards.
    const std::array<uint8_t, 4> wrong{0x53, 0x19, 0x07, 0x25};
    // After a wrong password the chip refuses what follows. enableErase still returns Ok because
    // only its send is checked, so the refusal shows up in getEraseResult. Two protocol errors are
    // noted by then.
    EXPECT_EQ(isp.comparePassword(kFirstCommandSet, wrong), IspResult::NotAcknowledged);
    EXPECT_EQ(isp.enableProgram(kFirstCommandSet, 8, 1), IspResult::NotAcknowledged);
    EXPECT_EQ(isp.enableErase(kFirstCommandSet, 0, ec), IspResult::Ok);  // sent, but refused:
    EXPECT_EQ(isp.getEraseResult(kFirstCommandSet), IspResult::NotAcknowledged);
    EXPECT_TRUE(device->protocolErrors().size() == 2);
    ASSERT_EQ(isp.comparePassword(kFirstCommandSet, kPassword), IspResult::Ok);
    // Writing over the boot loader's reserved words, or past the end of the memory.
    EXPECT_EQ(isp.enableProgram(kFirstCommandSet, 0, 1), IspResult::NotAcknowledged);
    EXPECT_EQ(isp.enableProgram(kFirstCommandSet, 0xFFF0, 0x100), IspResult::NotAcknowledged);
    // Data without Enable Program is ignored.
    const Bytes flash = device->flash();
    EXPECT_TRUE(isp.sendData(Bytes(8, 0x00)));
    EXPECT_EQ(device->flash(), flash);
    // A command while data is expected is taken as data.
    ASSERT_EQ(isp.enableProgram(kFirstCommandSet, 8, 1), IspResult::Ok);
    EXPECT_EQ(isp.returnUserMode(kFirstCommandSet), IspResult::Ok);
    EXPECT_TRUE(device->inBootLoader());
    EXPECT_EQ(device->flash()[16], 0x07);
    EXPECT_EQ(device->protocolErrors().size(), 5u);
}

TEST_F(SimTest, SecondSetRunPollsThroughBusyAndAcknowledgesEachPacket) {
    // busy=2 makes the chip answer busy twice, and enterIspMode's poll counts those answers in
    // busyCount.
    plug("KZM325300:busy=2,blank");
    enterBootLoader();
    const SimMemoryFacts& layout = device->memory();
    FirmwareImage image = makeImage(layout.checksumLength);
    ASSERT_EQ(isp.enterIspMode(), IspResult::Ok);
    EXPECT_EQ(isp.busyCount(), 2);
    uint32_t version = 0;
    ASSERT_EQ(isp.getFirmwareVersion(kSecondCommandSet, version), IspResult::Ok);
    EXPECT_EQ(version, 0x00000700u);
    ASSERT_EQ(isp.comparePassword(kSecondCommandSet, kPassword), IspResult::Ok);
    std::array<uint32_t, 2> words{};
    ASSERT_EQ(isp.getCodeOption(kSecondCommandSet, words), IspResult::Ok);
    ASSERT_EQ(isp.setEncryptionAlgorithm(kSecondCommandSet, 0), IspResult::Ok);
    ASSERT_EQ(isp.enableErase(kSecondCommandSet, 0, static_cast<uint8_t>(layout.eraseCount)),
              IspResult::Ok);
    ASSERT_EQ(isp.getEraseResult(kSecondCommandSet), IspResult::Ok);
    uint16_t sum = 0;
    ASSERT_EQ(isp.getCheckSum(kSecondCommandSet, 0, 0, sum), IspResult::Ok);
    EXPECT_EQ(sum, 0x8542);
    // The second set programs from address 4, taking image bytes from byte 8. Each packet must be
    // answered by an acknowledgement whose first byte is 0xFA.
    ASSERT_EQ(isp.enableProgram(kSecondCommandSet, 4, layout.packetCount), IspResult::Ok);
    for (uint32_t i = 0; i < layout.packetCount; ++i) {
        ASSERT_TRUE(isp.sendData(std::span(image.data).subspan(8 + 8 * i, 8)));
        Bytes ack(8, 0);
        ASSERT_TRUE(isp.receiveData(ack));
        ASSERT_EQ(ack[0], 0xFA);
    }
    ASSERT_EQ(isp.getCheckSum(kSecondCommandSet, 0, 0, sum), IspResult::Ok);
    EXPECT_EQ(sum, sum16(image, layout.checksumLength));
    ASSERT_EQ(isp.returnUserMode(kSecondCommandSet), IspResult::Ok);
    EXPECT_FALSE(device->inBootLoader());
    expectNoProtocolErrors();
}

TEST_F(SimTest, SecondSetNeedsEnterIspModeAndThePoll) {
    plug("KZM325300:boot");
    uint32_t version = 0;
    // Before enterIspMode the chip answers this set with a NAK. IspClient checks only the echo, so
    // it returns Ok and the version holds kSimNak.
    EXPECT_EQ(isp.getFirmwareVersion(kSecondCommandSet, version),
              IspResult::Ok);  // echo only: the NAK shows
    EXPECT_EQ(version, kSimNak);
    // A read without 0x2A gets nothing.
    ASSERT_EQ(isp.enterIspMode(), IspResult::Ok);
    // A raw command is sent with no 0x2A poll, so the read that follows returns all zeros. Two
    // protocol errors are noted across the test.
    ASSERT_TRUE(isp.sendData(Bytes{0x21, 0xAA, 0x55, 0, 0, 0, 0, 0}));
    Bytes reply(8, 0xCC);
    ASSERT_TRUE(isp.receiveData(reply));
    EXPECT_EQ(reply, Bytes(8, 0));
    EXPECT_EQ(device->protocolErrors().size(), 2u);
}

TEST_F(SimTest, SixtyFourByteFamilyRunReportsWordSumsAndTakesTheSecurityGroup) {
    plug("KZR3011x");
    enterBootLoader();
    const SimMemoryFacts& layout = device->memory();
    EXPECT_EQ(device->memoryIndex(), 14u);
    FirmwareImage image = makeImage(layout.size);
    uint32_t version = 0, group = 0;
    ASSERT_EQ(isp.getFirmwareVersionLong(version, group), IspResult::Ok);
    EXPECT_EQ(version, 0x01000120u);
    EXPECT_EQ(group, 0xFFFFFFFFu);
    // This family's Compare ISP Password carries no password, so four zero bytes are sent.
    ASSERT_EQ(isp.comparePassword(kLongCommandSet, kNoPassword), IspResult::Ok);
    ASSERT_EQ(isp.enableErase(kLongCommandSet, 0, static_cast<uint8_t>(layout.eraseCount)),
              IspResult::Ok);
    std::array<uint8_t, 64> reply{};
    // There is no separate erase-result command here. The erase's 64-byte reply is read instead,
    // and its bytes 8 and 9 hold a little-endian sum, 0xE000 after erasing.
    ASSERT_TRUE(isp.receiveData(reply));
    EXPECT_EQ(reply[8] | reply[9] << 8, 0xE000);
    ASSERT_EQ(isp.enableProgram(kLongCommandSet, 0, layout.packetCount), IspResult::Ok);
    for (uint32_t i = 0; i < layout.packetCount; ++i) {
        ASSERT_TRUE(isp.sendData(std::span(image.data).subspan(64 * i, 64)));
    }
    // After the last packet, bytes 8 and 9 hold the word sum of the whole image.
    ASSERT_TRUE(isp.receiveData(reply));
    EXPECT_EQ(reply[8] | reply[9] << 8, imageWordSum(std::span(image.data).first(layout.size)));
    // These are the bytes that secure=5A5A yields, which read little-endian as the word
    // 0x5A5AFFFF. securityGroup returns them as they were sent.
    const std::array<uint8_t, 4> secured{0xFF, 0xFF, 0x5A, 0x5A};
    ASSERT_EQ(isp.setEncryptionAlgorithmLong(secured), IspResult::Ok);
    EXPECT_EQ(device->securityGroup(), secured);
    // Return User Mode goes out through the first set even for this family.
    ASSERT_EQ(isp.returnUserMode(kFirstCommandSet), IspResult::Ok);
    EXPECT_FALSE(device->inBootLoader());
    expectNoProtocolErrors();
}

TEST_F(SimTest, CodeOptionBlockOfKzm32640IsWrittenAndReadBack) {
    plug("KZM32640:boot");
    std::array<uint8_t, 32> block{};
    ASSERT_EQ(isp.comparePassword(kFirstCommandSet, kPassword), IspResult::Ok);
    // KZM32640 reads its code option as a 32-byte block, which ends in 0xFF at the start.
    // setEncryptionAlgorithmLong writes the whole block, and it reads back unchanged.
    ASSERT_EQ(isp.getCodeOptionLong(block), IspResult::Ok);
    EXPECT_EQ(block[31], 0xFF);
    std::array<uint8_t, 32> wanted{};
    for (uint8_t i = 0; i < 32; ++i) wanted[i] = static_cast<uint8_t>(0x40 + i);
    ASSERT_EQ(isp.setEncryptionAlgorithmLong(wanted), IspResult::Ok);
    ASSERT_EQ(isp.getCodeOptionLong(block), IspResult::Ok);
    EXPECT_EQ(block, wanted);
    expectNoProtocolErrors();
}

TEST_F(SimTest, FourPartCodeOptionIsTheCodeOptionPagesTail) {
    plug("KZM30880D:boot,rev=1,codeoption=000102030405060708090A0B0C0D0E0F");
    std::array<uint32_t, 4> co{};
    ASSERT_EQ(isp.getCodeOption(kFirstCommandSet, co), IspResult::Ok);
    // Sixteen option bytes read as four little-endian words. codeOption() returns only the last
    // eight of them.
    EXPECT_EQ(co, (std::array<uint32_t, 4>{0x03020100, 0x07060504, 0x0B0A0908, 0x0F0E0D0C}));
    EXPECT_EQ(device->codeOption(), (Bytes{8, 9, 10, 11, 12, 13, 14, 15}));
    // Record 0 knows only two parts.
    plug("KZM30220:boot");
    EXPECT_EQ(isp.getCodeOption(kFirstCommandSet, co), IspResult::Ok);  // echo only
    // Record 0 does not answer the third part, so that word holds the NAK value.
    EXPECT_EQ(co[2], kSimNak);
    EXPECT_FALSE(device->protocolErrors().empty());
}

TEST_F(SimTest, ProtectedChipKeepsItsCodeOption) {
    plug("KZM30220:boot,codeoption=FFFFFFFFFFFFBDFF");  // mask 0x42: bit 6 clear
    ASSERT_EQ(isp.comparePassword(kFirstCommandSet, kPassword), IspResult::Ok);
    // 0xBD & 0x42 is 0, while the first test's 0xF2 has both bits set. So this chip refuses the
    // write, and byte 6 stays 0xBD.
    EXPECT_EQ(isp.setCodeOption(kFirstCommandSet, 0, 0), IspResult::NotAcknowledged);
    EXPECT_EQ(device->codeOption()[6], 0xBD);
}

}  // namespace
}  // namespace kzisp::test
