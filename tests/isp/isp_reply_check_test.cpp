// The reply checks in their order (send, read, echo, acknowledgement) and what the
// out-parameters hold afterwards: untouched on every failure, written only on success.
#include <array>
#include <functional>
#include <ostream>
#include <string>

#include "isp_fixture.h"

namespace kzisp::test {
namespace {

using Run = std::function<IspResult(IspClient&)>;

// Starting value of the outputs; any change after a failing result means the operation wrote
// before its checks passed.
constexpr uint32_t kSentinel = 0x5EB71E55;
constexpr std::array<uint8_t, 4> kPassword{1, 2, 3, 4};

// One failure scenario. Rows are filled positionally: name, runner, refused sends, failed reads,
// replies, expected result, sends and reads. Only the 64-byte rows add reportLength.
struct CheckCase {
    std::string name;
    Run run;
    // Number of upcoming sends the device refuses. A refused send is not counted in sent(), as the
    // rows expecting 0 sends show.
    int failSends = 0;
    // Number of upcoming reads the device fails. The replies queued for them stay unread and are
    // not counted.
    int failReads = 0;
    std::vector<Bytes> replies;
    IspResult expected = IspResult::Ok;
    int sends = 0;  // reports the device accepted
    int reads = 0;  // reports the device answered
    uint16_t reportLength = kShortReport;
};

// Runners of the operations with outputs: on any result but IspResult::Ok the outputs must
// still hold what the caller put there.
IspResult firstSetVersion(IspClient& isp) {
    // On success this runner leaves the value unchecked; only an untouched output on failure is
    // enforced.
    uint32_t version = kSentinel;
    const IspResult result = isp.getFirmwareVersion(kFirstCommandSet, version);
    if (result != IspResult::Ok) {
        EXPECT_EQ(version, kSentinel);
    }
    return result;
}

IspResult secondSetVersion(IspClient& isp) {
    uint32_t version = kSentinel;
    const IspResult result = isp.getFirmwareVersion(kSecondCommandSet, version);
    if (result != IspResult::Ok) {
        EXPECT_EQ(version, kSentinel);
    }
    return result;
}

// Both outputs must stay untouched on failure, the security word as well as the version.
IspResult longVersion(IspClient& isp) {
    uint32_t version = kSentinel;
    uint32_t security = kSentinel;
    const IspResult result = isp.getFirmwareVersionLong(version, security);
    if (result != IspResult::Ok) {
        EXPECT_EQ(version, kSentinel);
        EXPECT_EQ(security, kSentinel);
    }
    return result;
}

IspResult firstSetCheckSum(IspClient& isp) {
    // Checked either way. On Ok the sum must be 0x1234, from bytes 6..7 of the accepted reply;
    // otherwise it must still be 0x5EB7.
    uint16_t sum = 0x5EB7;
    const IspResult result = isp.getCheckSum(kFirstCommandSet, 0, 0, sum);
    EXPECT_EQ(sum, result == IspResult::Ok ? 0x1234 : 0x5EB7);
    return result;
}

IspResult secondSetCheckSum(IspClient& isp) {
    uint16_t sum = 0x5EB7;
    const IspResult result = isp.getCheckSum(kSecondCommandSet, 0, 0, sum);
    EXPECT_EQ(sum, result == IspResult::Ok ? 0x1234 : 0x5EB7);
    return result;
}

IspResult secondSetCodeOption(IspClient& isp) {
    // Only words[0] is checked, because the row using this runner fails at part 0, before any word
    // can be written.
    std::array<uint32_t, 2> words{kSentinel, kSentinel};
    const IspResult result = isp.getCodeOption(kSecondCommandSet, words);
    if (result != IspResult::Ok) {
        EXPECT_EQ(words[0], kSentinel);
    }
    return result;
}

IspResult longCodeOption(IspClient& isp) {
    // Filled after declaration because this std::array has no initializer and holds indeterminate
    // bytes. The copy gives block the same 0xEE bytes to compare against.
    std::array<uint8_t, 32> untouched;
    untouched.fill(0xEE);
    std::array<uint8_t, 32> block = untouched;
    const IspResult result = isp.getCodeOptionLong(block);
    if (result != IspResult::Ok) {
        EXPECT_EQ(block, untouched);
    }
    return result;
}

// Runners without outputs only return the result; the row then checks it along with the traffic
// counts.
IspResult firstSetPassword(IspClient& isp) {
    return isp.comparePassword(kFirstCommandSet, kPassword);
}
IspResult secondSetPassword(IspClient& isp) {
    return isp.comparePassword(kSecondCommandSet, kPassword);
}
IspResult longProgram(IspClient& isp) {
    // Address 0 and length 1 in the 64-byte form.
    return isp.enableProgram(kLongCommandSet, 0, 1);
}
IspResult enterIsp(IspClient& isp) {
    return isp.enterIspMode();
}

// The two replies differ only in byte 5, and the sum bytes 34 12 are the same. A checksum reply
// with byte 4 or 5 changed from these is refused as NotAcknowledged.
const Bytes kSumOk{0x06, 0xAA, 0x55, 0x00, 0xFA, 0xFA, 0x34, 0x12};
const Bytes kSumHalfNak{0x06, 0xAA, 0x55, 0x00, 0xFA, 0xFB, 0x34, 0x12};

// A failed send leaves the queued ack unread. A reply with the wrong sequence and status 0 gives
// EchoMismatch, so the echo is checked before the status. The busy word causes no polling in this
// set and is a plain NotAcknowledged. The version read accepts any status. A checksum reply
// echoing sequence 1 for area 0 is an echo mismatch. Get Erase Result reads without sending.
std::vector<CheckCase> firstSetCases() {
    return {
        {"SendFailsReadsNothing",
         firstSetPassword,
         1,
         0,
         {acked(0x02)},
         IspResult::SendFailed,
         0,
         0},
        {"ReadFails", firstSetPassword, 0, 1, {}, IspResult::ReadFailed, 1, 0},
        {"WrongEchoBeatsWrongAck",
         firstSetPassword,
         0,
         0,
         {answer(0x02, 1, 0)},
         IspResult::EchoMismatch,
         1,
         1},
        {"ReplyToAnotherCommand",
         firstSetPassword,
         0,
         0,
         {acked(0x03)},
         IspResult::EchoMismatch,
         1,
         1},
        {"BusyMeansNakInFirstSet",
         firstSetPassword,
         0,
         0,
         {answer(0x02, 0, kBusyStatus)},
         IspResult::NotAcknowledged,
         1,
         1},
        {"VersionChecksEchoOnly", firstSetVersion, 0, 0, {answer(0x01, 0, 0)}, IspResult::Ok, 1, 1},
        {"VersionReadFails", firstSetVersion, 0, 1, {}, IspResult::ReadFailed, 1, 0},
        {"VersionWrongEcho",
         firstSetVersion,
         0,
         0,
         {answer(0x02, 0, 7)},
         IspResult::EchoMismatch,
         1,
         1},
        {"CheckSumAcked", firstSetCheckSum, 0, 0, {kSumOk}, IspResult::Ok, 1, 1},
        {"CheckSumHalfNak",
         firstSetCheckSum,
         0,
         0,
         {kSumHalfNak},
         IspResult::NotAcknowledged,
         1,
         1},
        {"CheckSumWrongArea",
         firstSetCheckSum,
         0,
         0,
         {answer(0x06, 1, kAckStatus)},
         IspResult::EchoMismatch,
         1,
         1},
        {"CheckSumSendFails", firstSetCheckSum, 1, 0, {kSumOk}, IspResult::SendFailed, 0, 0},
        {"EraseResultReadFails",
         [](IspClient& isp) { return isp.getEraseResult(kFirstCommandSet); },
         0,
         1,
         {},
         IspResult::ReadFailed,
         0,
         0},
        {"EraseResultWrongEcho",
         [](IspClient& isp) { return isp.getEraseResult(kFirstCommandSet); },
         0,
         0,
         {acked(0x05)},
         IspResult::EchoMismatch,
         0,
         1},
        {"EraseResultNak",
         [](IspClient& isp) { return isp.getEraseResult(kFirstCommandSet); },
         0,
         0,
         {answer(0x04, 0, 0xFAFAFAFB)},
         IspResult::NotAcknowledged,
         0,
         1},
        {"SendOnlyFails",
         [](IspClient& isp) { return isp.returnUserMode(kFirstCommandSet); },
         1,
         0,
         {},
         IspResult::SendFailed,
         0,
         0},
    };
}

// The same check order on 65-byte reports. Enable Program ends in SendFailed, ReadFailed,
// EchoMismatch for a reply to 0x01, or NotAcknowledged for status 0. The version and code option
// reads reject a reply with sequence 1. Enable Erase fails on its send and makes no read.
std::vector<CheckCase> longFormCases() {
    return {
        {"ProgramSendFails",
         longProgram,
         1,
         0,
         {acked(0x05)},
         IspResult::SendFailed,
         0,
         0,
         kLongReport},
        {"ProgramReadFails", longProgram, 0, 1, {}, IspResult::ReadFailed, 1, 0, kLongReport},
        {"ProgramWrongEcho",
         longProgram,
         0,
         0,
         {acked(0x01)},
         IspResult::EchoMismatch,
         1,
         1,
         kLongReport},
        {"ProgramNak",
         longProgram,
         0,
         0,
         {answer(0x05, 0, 0)},
         IspResult::NotAcknowledged,
         1,
         1,
         kLongReport},
        {"VersionWrongEcho",
         longVersion,
         0,
         0,
         {answer(0x01, 1, 0)},
         IspResult::EchoMismatch,
         1,
         1,
         kLongReport},
        {"VersionReadFails", longVersion, 0, 1, {}, IspResult::ReadFailed, 1, 0, kLongReport},
        {"CodeOptionWrongEcho",
         longCodeOption,
         0,
         0,
         {answer(0x09, 1, 0)},
         IspResult::EchoMismatch,
         1,
         1,
         kLongReport},
        {"CodeOptionReadFails", longCodeOption, 0, 1, {}, IspResult::ReadFailed, 1, 0, kLongReport},
        {"EraseSendFails",
         [](IspClient& isp) { return isp.enableErase(kLongCommandSet, 0, 0); },
         1,
         0,
         {},
         IspResult::SendFailed,
         0,
         0,
         kLongReport},
    };
}

// These rows count the poll. A refused command skips the poll; a failed read comes after both
// command and poll were sent. A reply echoing the poll's 0x2A or the first set's 0x01 is an echo
// mismatch. Enter ISP Mode retries once on a wrong echo: two wrong echoes give 4 sends and 2
// reads, with the third reply left unread. A failed send or read ends it without retry, and its
// status is not checked.
std::vector<CheckCase> secondSetCases() {
    return {
        {"CommandSendFailsNoPoll",
         secondSetPassword,
         1,
         0,
         {acked(0x22)},
         IspResult::SendFailed,
         0,
         0},
        {"PollReadFails", secondSetPassword, 0, 1, {}, IspResult::ReadFailed, 2, 0},
        {"EchoOfThePollIsNoEcho",
         secondSetPassword,
         0,
         0,
         {acked(0x2A)},
         IspResult::EchoMismatch,
         2,
         1},
        {"Nak", secondSetPassword, 0, 0, {answer(0x22, 0, 0)}, IspResult::NotAcknowledged, 2, 1},
        {"VersionWrongEcho",
         secondSetVersion,
         0,
         0,
         {answer(0x01, 0, 1)},
         IspResult::EchoMismatch,
         2,
         1},
        {"CheckSumHalfNak",
         secondSetCheckSum,
         0,
         0,
         {{0x26, 0xAA, 0x55, 0x00, 0xFB, 0xFA, 0x34, 0x12}},
         IspResult::NotAcknowledged,
         2,
         1},
        {"CheckSumAcked",
         secondSetCheckSum,
         0,
         0,
         {{0x26, 0xAA, 0x55, 0x00, 0xFA, 0xFA, 0x34, 0x12}},
         IspResult::Ok,
         2,
         1},
        {"CodeOptionWrongEcho",
         secondSetCodeOption,
         0,
         0,
         {answer(0x29, 1, 0)},
         IspResult::EchoMismatch,
         2,
         1},
        {"EraseResultNak",
         [](IspClient& isp) { return isp.getEraseResult(kSecondCommandSet); },
         0,
         0,
         {answer(0x24, 0, 0)},
         IspResult::NotAcknowledged,
         1,
         1},
        {"EnterIspGivesUpAfterTwoWrongEchoes",
         enterIsp,
         0,
         0,
         {acked(0x21), acked(0x21), acked(0x20)},
         IspResult::EchoMismatch,
         4,
         2},
        {"EnterIspSendFailsWithoutRetry",
         enterIsp,
         1,
         0,
         {acked(0x20)},
         IspResult::SendFailed,
         0,
         0},
        {"EnterIspReadFailsWithoutRetry",
         enterIsp,
         0,
         1,
         {acked(0x20)},
         IspResult::ReadFailed,
         2,
         0},
        {"EnterIspIgnoresTheStatus", enterIsp, 0, 0, {answer(0x20, 0, 0)}, IspResult::Ok, 2, 1},
        {"PollSendFails",
         [](IspClient& isp) {
             // The poll alone: when its send is refused, nothing is read.
             std::array<uint8_t, 8> reply{};
             return isp.enableCheckData(reply);
         },
         1,
         0,
         {acked(0x2A)},
         IspResult::SendFailed,
         0,
         0},
    };
}

// Failure messages name the row instead of dumping its bytes.
void PrintTo(const CheckCase& c, std::ostream* os) {
    *os << c.name;
}

class IspReplyCheckTest : public IspTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(IspReplyCheckTest, ReturnsTheFirstFailingCheck) {
    const CheckCase& c = GetParam();
    // The constructor plugged a short-report device; re-plugging gives the row its report length
    // and empty traffic counts.
    plug(c.reportLength);
    queue(c.replies);
    // Set after queueing and before the run, so the operation's first sends and reads are the ones
    // that fail.
    device->failNextSends(c.failSends);
    device->failNextReads(c.failReads);

    // The streamed name makes a mismatch print the expected code's report name beside the numbers.
    EXPECT_EQ(c.run(isp), c.expected) << ispResultName(c.expected);
    // Together with the read count, this pins where the operation stopped, not only what it
    // returned.
    EXPECT_EQ(static_cast<int>(device->sent().size()), c.sends);
    EXPECT_EQ(device->readCount(), c.reads);
}

// Row names become test names, so they must be unique and use only letters, digits and
// underscores.
std::string caseName(const ::testing::TestParamInfo<CheckCase>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(FirstSet, IspReplyCheckTest, ::testing::ValuesIn(firstSetCases()),
                         caseName);
INSTANTIATE_TEST_SUITE_P(LongForms, IspReplyCheckTest, ::testing::ValuesIn(longFormCases()),
                         caseName);
INSTANTIATE_TEST_SUITE_P(SecondSet, IspReplyCheckTest, ::testing::ValuesIn(secondSetCases()),
                         caseName);

// Part k's word is the caller's as soon as part k echoed; a later failure keeps them.
TEST_F(IspTest, GetCodeOptionKeepsTheWordsReadBeforeAFailingPart) {
    // Part 2's reply echoes sequence 1, so parts 0 and 1 succeed and part 2 fails its echo check
    // after being sent.
    queue({answer(0x09, 0, 0x11111111), answer(0x09, 1, 0x22222222), answer(0x09, 1, 0x33333333)});
    std::array<uint32_t, 4> words{kSentinel, kSentinel, kSentinel, kSentinel};

    EXPECT_EQ(isp.getCodeOption(kFirstCommandSet, words), IspResult::EchoMismatch);
    // Words 0 and 1 hold what was read and words 2 and 3 keep the sentinel. Part 3 is never sent,
    // so there are 3 sends.
    EXPECT_EQ(words, (std::array<uint32_t, 4>{0x11111111, 0x22222222, kSentinel, kSentinel}));
    EXPECT_EQ(device->sent().size(), 3u);

    // A fresh device drops the first set's traffic, and only part 0's reply is queued.
    plug(kShortReport);
    queue({answer(0x29, 0, 0x44444444)});
    std::array<uint32_t, 2> secondSetWords{kSentinel, kSentinel};
    EXPECT_EQ(isp.getCodeOption(kSecondCommandSet, secondSetWords),
              IspResult::EchoMismatch);  // part 1 reads a zero reply
    EXPECT_EQ(secondSetWords, (std::array<uint32_t, 2>{0x44444444, kSentinel}));
}

// Only two and four words are accepted. Any other count returns SendFailed with no report sent and
// the words untouched.
TEST_F(IspTest, GetCodeOptionRefusesOtherCountsBeforeSending) {
    for (std::size_t count : {0u, 1u, 3u, 5u}) {
        std::vector<uint32_t> words(count, kSentinel);
        EXPECT_EQ(isp.getCodeOption(kFirstCommandSet, words), IspResult::SendFailed) << count;
        EXPECT_EQ(words, std::vector<uint32_t>(count, kSentinel));
    }
    EXPECT_TRUE(device->sent().empty());
}

// A refused first part must not be followed by the second, nor by the commit wait.
TEST_F(IspTest, SetCodeOptionStopsAfterAFailedFirstPart) {
    // Status 0 in part 0's reply gives NotAcknowledged after one send, and the clock records no
    // wait at all.
    queue({answer(0x08, 0, 0)});
    EXPECT_EQ(isp.setCodeOption(kFirstCommandSet, 1, 2), IspResult::NotAcknowledged);
    EXPECT_EQ(device->sent().size(), 1u);
    EXPECT_TRUE(clock.waits().empty());

    // plug replaces the device but keeps the clock, so its recorded waits are cleared by hand.
    plug(kShortReport);
    clock.clearWaits();
    // Part 0's reply echoes sequence 1, an echo mismatch found after its command and poll, so only
    // their 5 and 10 ms waits appear.
    queue({answer(0x28, 1, kAckStatus)});
    EXPECT_EQ(isp.setCodeOption(kSecondCommandSet, 1, 2), IspResult::EchoMismatch);
    EXPECT_EQ(device->sent().size(), 2u);  // part 0 and its poll
    EXPECT_EQ(clock.waits(), (std::vector<Wait>{ispWait(5), ispWait(10)}));
}

TEST_F(IspTest, SecondPartFailureOfSetCodeOptionIsReported) {
    // Part 0 is acknowledged and part 1 answered with status 0, so both parts are sent and part
    // 1's NotAcknowledged is returned.
    queue({acked(0x08, 0), answer(0x08, 1, 0)});
    EXPECT_EQ(isp.setCodeOption(kFirstCommandSet, 1, 2), IspResult::NotAcknowledged);
    EXPECT_EQ(device->sent().size(), 2u);
}

// The numbers are the protocol's and the names are what reports print: neither may move.
TEST(IspResultName, NamesEveryCodeAndNothingElse) {
    struct Case {
        int value;
        std::string name;
    };
    // Value 3 lies between the named codes and, like -1, has no name, so both print the fallback
    // text.
    const Case cases[] = {
        {0, "RETURN_OUT_FAILED"}, {1, "RETURN_IN_FAILED"}, {2, "RETURN_HEADER_FAILED"},
        {4, "RETURN_ACK_FAILED"}, {5, "RETURN_OK"},        {3, "unknown result"},
        {-1, "unknown result"}};
    for (const Case& c : cases) {
        EXPECT_EQ(ispResultName(static_cast<IspResult>(c.value)), c.name) << c.value;
    }
    // The enumerators' numbers are checked directly, so reordering the enum fails here even if the
    // names still match.
    EXPECT_EQ(static_cast<int>(IspResult::SendFailed), 0);
    EXPECT_EQ(static_cast<int>(IspResult::ReadFailed), 1);
    EXPECT_EQ(static_cast<int>(IspResult::EchoMismatch), 2);
    EXPECT_EQ(static_cast<int>(IspResult::NotAcknowledged), 4);
    EXPECT_EQ(static_cast<int>(IspResult::Ok), 5);
}

}  // namespace
}  // namespace kzisp::test
