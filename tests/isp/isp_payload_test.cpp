// Every operation's exact reports on the wire, the replies it reads and the waits it
// makes, one row per operation and form. Reading operations also check their outputs.
#include <array>
#include <functional>
#include <numeric>
#include <ostream>
#include <string>

#include "isp_fixture.h"

namespace kzisp::test {
namespace {

using Run = std::function<IspResult(IspClient&)>;

// One row of the golden table: the operation to run, the device replies queued before it, and the
// exact payloads and waits it must produce. The test frames each payload to the row's report
// length before comparing it.
struct GoldenCase {
    std::string name;
    uint16_t reportLength;
    Run run;
    // The test compares readCount with this size. A row whose operation leaves a reply unread
    // fails just as one that reads past the queue does.
    std::vector<Bytes> replies;   // all of them must be read
    // Each payload is compared after wire() puts report ID 0 in front of it and zero-pads it.
    // Trailing zeros may therefore be left out here: {0x01, 0xAA, 0x55, 0x00} stands for the whole
    // zero-filled report.
    std::vector<Bytes> payloads;  // as sent, before framing
    // Compared in order with the virtual clock's record, so both the values and the order of the
    // waits are fixed.
    std::vector<Wait> waits;
};

// Distinct bytes make the byte order on the wire visible: 0x12 must land at payload offset 4 and
// 0x78 at offset 7.
constexpr std::array<uint8_t, 4> kPassword{0x12, 0x34, 0x56, 0x78};

// Counting bytes from first, e.g. sequence(1, 4) is {1, 2, 3, 4}. Used wherever each byte's
// position in a payload or reply must be traceable.
Bytes sequence(uint8_t first, std::size_t count) {
    Bytes bytes(count);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

// Takes head by value so the caller's literal is copied and extended. For example, concat({0x01,
// 0xAA, 0x55, 0x00}, sequence(4, 2)) gives {0x01, 0xAA, 0x55, 0x00, 4, 5}.
Bytes concat(Bytes head, const Bytes& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// sendData returns bool, so its rows map true to Ok to fit the IspResult that every row expects.
IspResult sent(bool ok) {
    return ok ? IspResult::Ok : IspResult::SendFailed;
}

// The second set's Enable Check Data command with a zero body. In the second-set rows it follows
// each acknowledged command with a 10 ms wait, and the one reply is read after it.
const Bytes kPoll{0x2A, 0xAA, 0x55, 0x00, 0, 0, 0, 0};

// First-set rows use 8-byte payloads, zero-padded even in 65-byte reports. Version, password,
// encryption and program commands wait 5 ms and read one reply. Enable Erase and Return User Mode
// only send, Get Erase Result only reads, and Get Code Option reads one reply per part without
// waiting. Multi-byte fields are little-endian: erase address 0x1234 goes out as 34 12, program
// length 0x0A0B as 0B 0A, and the encryption algorithm byte sits at offset 7.
std::vector<GoldenCase> firstSetCases() {
    return {
        {"GetFirmwareVersion_01",
         kShortReport,
         [](IspClient& isp) {
             uint32_t version = 0;
             const IspResult result = isp.getFirmwareVersion(kFirstCommandSet, version);
             // The reply's bytes 4..7 are 01 02 03 04, read little-endian into 0x04030201.
             EXPECT_EQ(version, 0x04030201u);
             return result;
         },
         {answer(0x01, 0, 0x04030201)},
         {{0x01, 0xAA, 0x55, 0x00, 0, 0, 0, 0}},
         {ispWait(5)}},
        {"GetFirmwareVersion_01_OnLongReports",
         kLongReport,
         [](IspClient& isp) {
             // The payload is the same 8 bytes; the expected report is that payload zero-padded to
             // 65 bytes.
             uint32_t version = 0;
             return isp.getFirmwareVersion(kFirstCommandSet, version);
         },
         {answer(0x01, 0, 0)},
         {{0x01, 0xAA, 0x55, 0x00, 0, 0, 0, 0}},
         {ispWait(5)}},
        {"CompareISPPassword_02",
         kShortReport,
         [](IspClient& isp) { return isp.comparePassword(kFirstCommandSet, kPassword); },
         {acked(0x02)},
         {{0x02, 0xAA, 0x55, 0x00, 0x12, 0x34, 0x56, 0x78}},
         {ispWait(5)}},
        {"SetEncryptionAlgorithm_03",
         kShortReport,
         [](IspClient& isp) { return isp.setEncryptionAlgorithm(kFirstCommandSet, 0x5A); },
         {acked(0x03)},
         {{0x03, 0xAA, 0x55, 0x00, 0, 0, 0, 0x5A}},
         {ispWait(5)}},
        {"EnableErase_04",
         kShortReport,
         [](IspClient& isp) { return isp.enableErase(kFirstCommandSet, 0x1234, 0x9C); },
         {},
         {{0x04, 0xAA, 0x55, 0x00, 0x34, 0x12, 0x9C, 0x00}},
         {}},
        {"GetEraseResult_04",
         kShortReport,
         [](IspClient& isp) { return isp.getEraseResult(kFirstCommandSet); },
         {acked(0x04)},
         {},
         {}},
        {"EnableProgram_05",
         kShortReport,
         [](IspClient& isp) { return isp.enableProgram(kFirstCommandSet, 0x0008, 0x0A0B); },
         {acked(0x05)},
         {{0x05, 0xAA, 0x55, 0x00, 0x08, 0x00, 0x0B, 0x0A}},
         {ispWait(5)}},
        {"GetCheckSum_06",
         kShortReport,
         [](IspClient& isp) {
             // Area 1 goes into the sequence byte and address 0xBEEF into bytes 4..5 as EF BE. The
             // reply echoes sequence 1, and its bytes 6..7, 34 12, give the sum 0x1234, read after
             // the set's 150 ms checksum wait.
             uint16_t sum = 0;
             const IspResult result = isp.getCheckSum(kFirstCommandSet, 0xBEEF, 1, sum);
             EXPECT_EQ(sum, 0x1234);
             return result;
         },
         {{0x06, 0xAA, 0x55, 0x01, 0xFA, 0xFA, 0x34, 0x12}},
         {{0x06, 0xAA, 0x55, 0x01, 0xEF, 0xBE, 0x00, 0x00}},
         {ispWait(150)}},
        {"ReturnUserMode_07",
         kShortReport,
         [](IspClient& isp) { return isp.returnUserMode(kFirstCommandSet); },
         {},
         {{0x07, 0xAA, 0x55, 0x00, 0, 0, 0, 0}},
         {}},
        {"SetCodeOption_08",
         kShortReport,
         [](IspClient& isp) { return isp.setCodeOption(kFirstCommandSet, 0x44332211, 0x88776655); },
         {acked(0x08, 0), acked(0x08, 1)},
         {{0x08, 0xAA, 0x55, 0x00, 0x11, 0x22, 0x33, 0x44},
          {0x08, 0xAA, 0x55, 0x01, 0x55, 0x66, 0x77, 0x88}},
         {ispWait(50)}},
        {"GetCodeOption_09_TwoWords",
         kShortReport,
         [](IspClient& isp) {
             // Two words mean two parts, sequence 0 and 1, each with its own command and reply.
             // Word k comes from reply k's bytes 4..7, so A3 A2 A1 A0 gives 0xA0A1A2A3.
             std::array<uint32_t, 2> words{};
             const IspResult result = isp.getCodeOption(kFirstCommandSet, words);
             EXPECT_EQ(words, (std::array<uint32_t, 2>{0xA0A1A2A3, 0xB0B1B2B3}));
             return result;
         },
         {answer(0x09, 0, 0xA0A1A2A3), answer(0x09, 1, 0xB0B1B2B3)},
         {{0x09, 0xAA, 0x55, 0x00, 0, 0, 0, 0}, {0x09, 0xAA, 0x55, 0x01, 0, 0, 0, 0}},
         {}},
        {"GetCodeOption_09_FourWords",
         kShortReport,
         [](IspClient& isp) {
             // The same call with a four-word array sends four parts with sequence 0..3; the
             // array's size alone picks the part count.
             std::array<uint32_t, 4> words{};
             const IspResult result = isp.getCodeOption(kFirstCommandSet, words);
             EXPECT_EQ(words, (std::array<uint32_t, 4>{10, 11, 12, 13}));
             return result;
         },
         {answer(0x09, 0, 10), answer(0x09, 1, 11), answer(0x09, 2, 12), answer(0x09, 3, 13)},
         {{0x09, 0xAA, 0x55, 0x00, 0, 0, 0, 0},
          {0x09, 0xAA, 0x55, 0x01, 0, 0, 0, 0},
          {0x09, 0xAA, 0x55, 0x02, 0, 0, 0, 0},
          {0x09, 0xAA, 0x55, 0x03, 0, 0, 0, 0}},
         {}},
        {"SendData_8",
         kShortReport,
         [](IspClient& isp) { return sent(isp.sendData(sequence(1, 8))); },
         {},
         {sequence(1, 8)},
         {}},
        {"SendData_64",
         kLongReport,
         [](IspClient& isp) { return sent(isp.sendData(sequence(0x40, 64))); },
         {},
         {sequence(0x40, 64)},
         {}},
        {"ReceiveData_64",
         kLongReport,
         [](IspClient& isp) {
             // Filled with 0xEE first, so the check proves that all 64 bytes, 0x80..0xBF, came
             // from the reply.
             Bytes buffer(64, 0xEE);
             const bool ok = isp.receiveData(buffer);
             EXPECT_EQ(buffer, sequence(0x80, 64));
             return ok ? IspResult::Ok : IspResult::ReadFailed;
         },
         {sequence(0x80, 64)},
         {},
         {}},
    };
}

// Rows of the 64-byte forms, all on 65-byte reports. Password and version send only the four
// header bytes. Erase widens its address to four bytes (0x3456 as 56 34 00 00) and puts 0x21 at
// offset 8. Program sends address 0x00012345 as 45 23 01 00 and length 0x0400 as 00 04. Password
// and encryption read nothing and wait 10 ms twice.
std::vector<GoldenCase> longFormCases() {
    // Thirty-two distinct bytes, 0x10..0x2F, used both as the encryption key and as the code
    // option block the device returns. The lambdas capture it by copy, so it outlives this
    // function.
    const Bytes key32 = sequence(0x10, 32);
    return {
        {"GetFirmwareVersion64_01",
         kLongReport,
         [](IspClient& isp) {
             // The reply carries sequence(4, 12) after its header, in bytes 4..15. The version
             // comes from bytes 8..11 (08 09 0A 0B, giving 0x0B0A0908) and the security word from
             // bytes 12..15; bytes 4..7 go unused.
             uint32_t version = 0;
             uint32_t security = 0;
             const IspResult result = isp.getFirmwareVersionLong(version, security);
             EXPECT_EQ(version, 0x0B0A0908u);
             EXPECT_EQ(security, 0x0F0E0D0Cu);
             return result;
         },
         {concat({0x01, 0xAA, 0x55, 0x00}, sequence(4, 12))},
         {{0x01, 0xAA, 0x55, 0x00}},
         {ispWait(10)}},
        {"CompareISPPassword64_02",
         kLongReport,
         [](IspClient& isp) { return isp.comparePassword(kLongCommandSet, kNoPassword); },
         {},
         {{0x02, 0xAA, 0x55, 0x00}},
         {ispWait(10), ispWait(10)}},
        {"SetEncryptionAlgorithm64_03_FourBytes",
         kLongReport,
         [](IspClient& isp) { return isp.setEncryptionAlgorithmLong(sequence(1, 4)); },
         {},
         {{0x03, 0xAA, 0x55, 0x00, 1, 2, 3, 4}},
         {ispWait(10), ispWait(10)}},
        {"SetEncryptionAlgorithm64_03_ThirtyTwoBytes",
         kLongReport,
         [key32](IspClient& isp) { return isp.setEncryptionAlgorithmLong(key32); },
         {},
         {concat({0x03, 0xAA, 0x55, 0x00}, key32)},
         {ispWait(10), ispWait(10)}},
        {"EnableErase64_04",
         kLongReport,
         [](IspClient& isp) { return isp.enableErase(kLongCommandSet, 0x3456, 0x21); },
         {},
         {{0x04, 0xAA, 0x55, 0x00, 0x56, 0x34, 0x00, 0x00, 0x21, 0x00}},
         {ispWait(10)}},
        {"EnableProgram64_05",
         kLongReport,
         [](IspClient& isp) { return isp.enableProgram(kLongCommandSet, 0x00012345, 0x0400); },
         {acked(0x05)},
         {{0x05, 0xAA, 0x55, 0x00, 0x45, 0x23, 0x01, 0x00, 0x00, 0x04}},
         {ispWait(10)}},
        {"GetCodeOption64_09",
         kLongReport,
         [key32](IspClient& isp) {
             // The reply holds key32 after its header, then one extra 0xEE. The block must equal
             // exactly the 32 bytes that follow the header.
             std::array<uint8_t, 32> block{};
             const IspResult result = isp.getCodeOptionLong(block);
             EXPECT_EQ(Bytes(block.begin(), block.end()), key32);
             return result;
         },
         {concat({0x09, 0xAA, 0x55, 0x00}, concat(key32, {0xEE}))},
         {{0x09, 0xAA, 0x55, 0x00}},
         {}},
    };
}

// Second-set rows: each acknowledged command is followed by kPoll, with 5 ms after the command and
// 10 ms after the poll, and the one reply is read after the poll. Enable Erase and Return User
// Mode send their command alone with no wait or read. Get Erase Result and Enable Check Data send
// only the poll.
std::vector<GoldenCase> secondSetCases() {
    return {
        {"EnterISPMode_20",
         kShortReport,
         [](IspClient& isp) { return isp.enterIspMode(); },
         {acked(0x20)},
         {{0x20, 0xAA, 0x55, 0x00, 0, 0, 0, 0}, kPoll},
         {ispWait(5), ispWait(10)}},
        {"GetFirmwareVersion_21",
         kShortReport,
         [](IspClient& isp) {
             uint32_t version = 0;
             // The reply read after the poll echoes 0x21, not the poll's 0x2A, and its bytes 4..7
             // give the version.
             const IspResult result = isp.getFirmwareVersion(kSecondCommandSet, version);
             EXPECT_EQ(version, 0x00531234u);
             return result;
         },
         {answer(0x21, 0, 0x00531234)},
         {{0x21, 0xAA, 0x55, 0x00, 0, 0, 0, 0}, kPoll},
         {ispWait(5), ispWait(10)}},
        {"CompareISPPassword_22",
         kShortReport,
         [](IspClient& isp) { return isp.comparePassword(kSecondCommandSet, kPassword); },
         {acked(0x22)},
         {{0x22, 0xAA, 0x55, 0x00, 0x12, 0x34, 0x56, 0x78}, kPoll},
         {ispWait(5), ispWait(10)}},
        {"SetEncryptionAlgorithm_23",
         kShortReport,
         [](IspClient& isp) { return isp.setEncryptionAlgorithm(kSecondCommandSet, 0xA5); },
         {acked(0x23)},
         {{0x23, 0xAA, 0x55, 0x00, 0, 0, 0, 0xA5}, kPoll},
         {ispWait(5), ispWait(10)}},
        {"EnableErase_24",
         kShortReport,
         [](IspClient& isp) { return isp.enableErase(kSecondCommandSet, 0x1234, 0x9C); },
         {},
         {{0x24, 0xAA, 0x55, 0x00, 0x34, 0x12, 0x9C, 0x00}},
         {}},
        {"GetEraseResult_24",
         kShortReport,
         [](IspClient& isp) { return isp.getEraseResult(kSecondCommandSet); },
         {acked(0x24)},
         {kPoll},
         {ispWait(10)}},
        {"EnableProgram_25",
         kShortReport,
         [](IspClient& isp) { return isp.enableProgram(kSecondCommandSet, 0x0004, 0x0E7F); },
         {acked(0x25)},
         {{0x25, 0xAA, 0x55, 0x00, 0x04, 0x00, 0x7F, 0x0E}, kPoll},
         {ispWait(5), ispWait(10)}},
        {"GetCheckSum_26",
         kShortReport,
         [](IspClient& isp) {
             uint16_t sum = 0;
             // Area 0 this time. The wait after the command is the set's 80 ms checksum wait
             // instead of 5 ms.
             const IspResult result = isp.getCheckSum(kSecondCommandSet, 0xBEEF, 0, sum);
             EXPECT_EQ(sum, 0x1234);
             return result;
         },
         {{0x26, 0xAA, 0x55, 0x00, 0xFA, 0xFA, 0x34, 0x12}},
         {{0x26, 0xAA, 0x55, 0x00, 0xEF, 0xBE, 0x00, 0x00}, kPoll},
         {ispWait(80), ispWait(10)}},
        {"ReturnUserMode_27",
         kShortReport,
         [](IspClient& isp) { return isp.returnUserMode(kSecondCommandSet); },
         {},
         {{0x27, 0xAA, 0x55, 0x00, 0, 0, 0, 0}},
         {}},
        {"SetCodeOption_28",
         kShortReport,
         [](IspClient& isp) {
             // The waits run 5 and 10 ms around part 0 and its poll, then 50 and 10 ms around part
             // 1 and its poll. Each part's reply is read after its own poll.
             return isp.setCodeOption(kSecondCommandSet, 0x44332211, 0x88776655);
         },
         {acked(0x28, 0), acked(0x28, 1)},
         {{0x28, 0xAA, 0x55, 0x00, 0x11, 0x22, 0x33, 0x44},
          kPoll,
          {0x28, 0xAA, 0x55, 0x01, 0x55, 0x66, 0x77, 0x88},
          kPoll},
         {ispWait(5), ispWait(10), ispWait(50), ispWait(10)}},
        {"GetCodeOption_29",
         kShortReport,
         [](IspClient& isp) {
             std::array<uint32_t, 2> words{};
             // Each part has its own command and poll, with sequence 0 and then 1. The replies
             // echo 0x29 with that part's sequence.
             const IspResult result = isp.getCodeOption(kSecondCommandSet, words);
             EXPECT_EQ(words, (std::array<uint32_t, 2>{0xA0A1A2A3, 0xB0B1B2B3}));
             return result;
         },
         {answer(0x29, 0, 0xA0A1A2A3), answer(0x29, 1, 0xB0B1B2B3)},
         {{0x29, 0xAA, 0x55, 0x00, 0, 0, 0, 0}, kPoll, {0x29, 0xAA, 0x55, 0x01, 0, 0, 0, 0}, kPoll},
         {ispWait(5), ispWait(10), ispWait(5), ispWait(10)}},
        {"EnableCheckData_2A",
         kShortReport,
         [](IspClient& isp) {
             // The reply echoes 0x23, yet the result is Ok and the 8 bytes are copied into reply
             // as read, without being checked against the poll's opcode.
             std::array<uint8_t, 8> reply{};
             const IspResult result = isp.enableCheckData(reply);
             EXPECT_EQ(Bytes(reply.begin(), reply.end()), acked(0x23));
             return result;
         },
         {acked(0x23)},
         {kPoll},
         {ispWait(10)}},
    };
}

// Failure messages name the row instead of dumping its bytes.
void PrintTo(const GoldenCase& c, std::ostream* os) {
    *os << c.name;
}

// Each row of the three tables becomes one test of this suite; the fixture object, and with it the
// virtual clock, is built anew for each row.
class IspGoldenTest : public IspTest, public ::testing::WithParamInterface<GoldenCase> {};

TEST_P(IspGoldenTest, SendsExactReportsWaitsAndReadsEveryReply) {
    const GoldenCase& c = GetParam();
    // The constructor plugged a short-report device; re-plugging gives the row's report length and
    // a device with empty send and read records.
    plug(c.reportLength);
    queue(c.replies);

    // Every golden row expects Ok; the failing paths are covered by the reply check suite.
    EXPECT_EQ(c.run(isp), IspResult::Ok);

    std::vector<Bytes> expected;
    for (const Bytes& payload : c.payloads) expected.push_back(wire(payload, c.reportLength));
    // Whole reports are compared, report ID and padding included, so a stray nonzero byte past the
    // payload fails the row.
    EXPECT_EQ(device->sent(), expected);
    // Equal counts mean every queued reply was consumed and nothing was read past them.
    EXPECT_EQ(device->readCount(), static_cast<int>(c.replies.size()));
    EXPECT_EQ(clock.waits(), c.waits);
}

// Google Test builds each test's name from this, so row names must stay unique and use only
// letters, digits and underscores.
std::string caseName(const ::testing::TestParamInfo<GoldenCase>& info) {
    return info.param.name;
}

// The prefix becomes part of each test's name, e.g.
// FirstSet/IspGoldenTest.SendsExactReportsWaitsAndReadsEveryReply/GetCheckSum_06.
INSTANTIATE_TEST_SUITE_P(FirstSet, IspGoldenTest, ::testing::ValuesIn(firstSetCases()), caseName);
INSTANTIATE_TEST_SUITE_P(LongForms, IspGoldenTest, ::testing::ValuesIn(longFormCases()), caseName);
INSTANTIATE_TEST_SUITE_P(SecondSet, IspGoldenTest, ::testing::ValuesIn(secondSetCases()), caseName);

}  // namespace
}  // namespace kzisp::test
