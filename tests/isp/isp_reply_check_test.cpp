// The reply checks in their order (send, read, echo, acknowledgement) and what the
// out-parameters hold afterwards: untouched on every failure, written only on success.
#include <array>
#include <functional>
#include <ostream>
#include <string>

#include "isp_fixture.h"

namespace kzisp::test {
namespace {

using Run = std::function<int(ISP_Command&)>;

constexpr uint32_t kSentinel = 0x5EB71E55;
constexpr std::array<uint8_t, 4> kPassword{1, 2, 3, 4};

struct CheckCase {
    std::string name;
    Run run;
    int failSends = 0;
    int failReads = 0;
    std::vector<Bytes> replies;
    int expected = RETURN_OK;
    int sends = 0;  // reports the device accepted
    int reads = 0;  // reports the device answered
    uint16_t reportLength = kShortReport;
};

// Runners of the operations with outputs: on any result but RETURN_OK the outputs must
// still hold what the caller put there.
int version01(ISP_Command& isp) {
    uint32_t version = kSentinel;
    const int result = isp.GetFirmwareVersion_01(version);
    if (result != RETURN_OK) {
        EXPECT_EQ(version, kSentinel);
    }
    return result;
}

int version21(ISP_Command& isp) {
    uint32_t version = kSentinel;
    const int result = isp.GetFirmwareVersion_21(version);
    if (result != RETURN_OK) {
        EXPECT_EQ(version, kSentinel);
    }
    return result;
}

int version64(ISP_Command& isp) {
    uint32_t version = kSentinel;
    uint32_t security = kSentinel;
    const int result = isp.GetFirmwareVersion64_01(version, security);
    if (result != RETURN_OK) {
        EXPECT_EQ(version, kSentinel);
        EXPECT_EQ(security, kSentinel);
    }
    return result;
}

int checkSum06(ISP_Command& isp) {
    uint16_t sum = 0x5EB7;
    const int result = isp.GetCheckSum_06(0, 0, sum);
    EXPECT_EQ(sum, result == RETURN_OK ? 0x1234 : 0x5EB7);
    return result;
}

int checkSum26(ISP_Command& isp) {
    uint16_t sum = 0x5EB7;
    const int result = isp.GetCheckSum_26(0, sum);
    EXPECT_EQ(sum, result == RETURN_OK ? 0x1234 : 0x5EB7);
    return result;
}

int codeOption29(ISP_Command& isp) {
    std::array<uint32_t, 2> words{kSentinel, kSentinel};
    const int result = isp.GetCodeOption_29(words);
    if (result != RETURN_OK) {
        EXPECT_EQ(words[0], kSentinel);
    }
    return result;
}

int codeOption64(ISP_Command& isp) {
    std::array<uint8_t, 32> untouched;
    untouched.fill(0xEE);
    std::array<uint8_t, 32> block = untouched;
    const int result = isp.GetCodeOption64_09(block);
    if (result != RETURN_OK) {
        EXPECT_EQ(block, untouched);
    }
    return result;
}

int password02(ISP_Command& isp) {
    return isp.CompareISPPassword_02(kPassword);
}
int password22(ISP_Command& isp) {
    return isp.CompareISPPassword_22(kPassword);
}
int program64(ISP_Command& isp) {
    return isp.EnableProgram64_05(0, 1);
}
int enterIsp(ISP_Command& isp) {
    return isp.EnterISPMode_20();
}

const Bytes kSumOk{0x06, 0xAA, 0x55, 0x00, 0xFA, 0xFA, 0x34, 0x12};
const Bytes kSumHalfNak{0x06, 0xAA, 0x55, 0x00, 0xFA, 0xFB, 0x34, 0x12};

std::vector<CheckCase> firstSetCases() {
    return {
        {"SendFailsReadsNothing", password02, 1, 0, {acked(0x02)}, RETURN_OUT_FAILED, 0, 0},
        {"ReadFails", password02, 0, 1, {}, RETURN_IN_FAILED, 1, 0},
        {"WrongEchoBeatsWrongAck",
         password02,
         0,
         0,
         {answer(0x02, 1, 0)},
         RETURN_HEADER_FAILED,
         1,
         1},
        {"ReplyToAnotherCommand", password02, 0, 0, {acked(0x03)}, RETURN_HEADER_FAILED, 1, 1},
        {"BusyMeansNakInFirstSet",
         password02,
         0,
         0,
         {answer(0x02, 0, ISP_BUSY)},
         RETURN_ACK_FAILED,
         1,
         1},
        {"VersionChecksEchoOnly", version01, 0, 0, {answer(0x01, 0, 0)}, RETURN_OK, 1, 1},
        {"VersionReadFails", version01, 0, 1, {}, RETURN_IN_FAILED, 1, 0},
        {"VersionWrongEcho", version01, 0, 0, {answer(0x02, 0, 7)}, RETURN_HEADER_FAILED, 1, 1},
        {"CheckSumAcked", checkSum06, 0, 0, {kSumOk}, RETURN_OK, 1, 1},
        {"CheckSumHalfNak", checkSum06, 0, 0, {kSumHalfNak}, RETURN_ACK_FAILED, 1, 1},
        {"CheckSumWrongArea",
         checkSum06,
         0,
         0,
         {answer(0x06, 1, ISP_ACK)},
         RETURN_HEADER_FAILED,
         1,
         1},
        {"CheckSumSendFails", checkSum06, 1, 0, {kSumOk}, RETURN_OUT_FAILED, 0, 0},
        {"EraseResultReadFails",
         [](ISP_Command& isp) { return isp.GetEraseResult_04(); },
         0,
         1,
         {},
         RETURN_IN_FAILED,
         0,
         0},
        {"EraseResultWrongEcho",
         [](ISP_Command& isp) { return isp.GetEraseResult_04(); },
         0,
         0,
         {acked(0x05)},
         RETURN_HEADER_FAILED,
         0,
         1},
        {"EraseResultNak",
         [](ISP_Command& isp) { return isp.GetEraseResult_04(); },
         0,
         0,
         {answer(0x04, 0, 0xFAFAFAFB)},
         RETURN_ACK_FAILED,
         0,
         1},
        {"SendOnlyFails",
         [](ISP_Command& isp) { return isp.ReturnUserMode_07(); },
         1,
         0,
         {},
         RETURN_OUT_FAILED,
         0,
         0},
    };
}

std::vector<CheckCase> longFormCases() {
    return {
        {"ProgramSendFails", program64, 1, 0, {acked(0x05)}, RETURN_OUT_FAILED, 0, 0, kLongReport},
        {"ProgramReadFails", program64, 0, 1, {}, RETURN_IN_FAILED, 1, 0, kLongReport},
        {"ProgramWrongEcho",
         program64,
         0,
         0,
         {acked(0x01)},
         RETURN_HEADER_FAILED,
         1,
         1,
         kLongReport},
        {"ProgramNak", program64, 0, 0, {answer(0x05, 0, 0)}, RETURN_ACK_FAILED, 1, 1, kLongReport},
        {"VersionWrongEcho",
         version64,
         0,
         0,
         {answer(0x01, 1, 0)},
         RETURN_HEADER_FAILED,
         1,
         1,
         kLongReport},
        {"VersionReadFails", version64, 0, 1, {}, RETURN_IN_FAILED, 1, 0, kLongReport},
        {"CodeOptionWrongEcho",
         codeOption64,
         0,
         0,
         {answer(0x09, 1, 0)},
         RETURN_HEADER_FAILED,
         1,
         1,
         kLongReport},
        {"CodeOptionReadFails", codeOption64, 0, 1, {}, RETURN_IN_FAILED, 1, 0, kLongReport},
        {"EraseSendFails",
         [](ISP_Command& isp) { return isp.EnableErase64_04(0, 0); },
         1,
         0,
         {},
         RETURN_OUT_FAILED,
         0,
         0,
         kLongReport},
    };
}

std::vector<CheckCase> secondSetCases() {
    return {
        {"CommandSendFailsNoPoll", password22, 1, 0, {acked(0x22)}, RETURN_OUT_FAILED, 0, 0},
        {"PollReadFails", password22, 0, 1, {}, RETURN_IN_FAILED, 2, 0},
        {"EchoOfThePollIsNoEcho", password22, 0, 0, {acked(0x2A)}, RETURN_HEADER_FAILED, 2, 1},
        {"Nak", password22, 0, 0, {answer(0x22, 0, 0)}, RETURN_ACK_FAILED, 2, 1},
        {"VersionWrongEcho", version21, 0, 0, {answer(0x01, 0, 1)}, RETURN_HEADER_FAILED, 2, 1},
        {"CheckSumHalfNak",
         checkSum26,
         0,
         0,
         {{0x26, 0xAA, 0x55, 0x00, 0xFB, 0xFA, 0x34, 0x12}},
         RETURN_ACK_FAILED,
         2,
         1},
        {"CheckSumAcked",
         checkSum26,
         0,
         0,
         {{0x26, 0xAA, 0x55, 0x00, 0xFA, 0xFA, 0x34, 0x12}},
         RETURN_OK,
         2,
         1},
        {"CodeOptionWrongEcho",
         codeOption29,
         0,
         0,
         {answer(0x29, 1, 0)},
         RETURN_HEADER_FAILED,
         2,
         1},
        {"EraseResultNak",
         [](ISP_Command& isp) { return isp.GetEraseResult_24(); },
         0,
         0,
         {answer(0x24, 0, 0)},
         RETURN_ACK_FAILED,
         1,
         1},
        {"EnterIspGivesUpAfterTwoWrongEchoes",
         enterIsp,
         0,
         0,
         {acked(0x21), acked(0x21), acked(0x20)},
         RETURN_HEADER_FAILED,
         4,
         2},
        {"EnterIspSendFailsWithoutRetry", enterIsp, 1, 0, {acked(0x20)}, RETURN_OUT_FAILED, 0, 0},
        {"EnterIspReadFailsWithoutRetry", enterIsp, 0, 1, {acked(0x20)}, RETURN_IN_FAILED, 2, 0},
        {"EnterIspIgnoresTheStatus", enterIsp, 0, 0, {answer(0x20, 0, 0)}, RETURN_OK, 2, 1},
        {"PollSendFails",
         [](ISP_Command& isp) {
             std::array<uint8_t, 8> reply{};
             return isp.EnableCheckData_2A(reply);
         },
         1,
         0,
         {acked(0x2A)},
         RETURN_OUT_FAILED,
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
    plug(c.reportLength);
    queue(c.replies);
    device->failNextSends(c.failSends);
    device->failNextReads(c.failReads);

    EXPECT_EQ(c.run(isp), c.expected) << IspResultName(c.expected);
    EXPECT_EQ(static_cast<int>(device->sent().size()), c.sends);
    EXPECT_EQ(device->readCount(), c.reads);
}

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
    queue({answer(0x09, 0, 0x11111111), answer(0x09, 1, 0x22222222), answer(0x09, 1, 0x33333333)});
    std::array<uint32_t, 4> words{kSentinel, kSentinel, kSentinel, kSentinel};

    EXPECT_EQ(isp.GetCodeOption_09(words), RETURN_HEADER_FAILED);
    EXPECT_EQ(words, (std::array<uint32_t, 4>{0x11111111, 0x22222222, kSentinel, kSentinel}));
    EXPECT_EQ(device->sent().size(), 3u);

    plug(kShortReport);
    queue({answer(0x29, 0, 0x44444444)});
    std::array<uint32_t, 2> words29{kSentinel, kSentinel};
    EXPECT_EQ(isp.GetCodeOption_29(words29), RETURN_HEADER_FAILED);  // part 1 reads a zero reply
    EXPECT_EQ(words29, (std::array<uint32_t, 2>{0x44444444, kSentinel}));
}

TEST_F(IspTest, GetCodeOptionRefusesOtherCountsBeforeSending) {
    for (std::size_t count : {0u, 1u, 3u, 5u}) {
        std::vector<uint32_t> words(count, kSentinel);
        EXPECT_EQ(isp.GetCodeOption_09(words), RETURN_OUT_FAILED) << count;
        EXPECT_EQ(words, std::vector<uint32_t>(count, kSentinel));
    }
    EXPECT_TRUE(device->sent().empty());
}

// A refused first part must not be followed by the second, nor by the commit wait.
TEST_F(IspTest, SetCodeOptionStopsAfterAFailedFirstPart) {
    queue({answer(0x08, 0, 0)});
    EXPECT_EQ(isp.SetCodeOption_08(1, 2), RETURN_ACK_FAILED);
    EXPECT_EQ(device->sent().size(), 1u);
    EXPECT_TRUE(clock.waits().empty());

    plug(kShortReport);
    clock.clearWaits();
    queue({answer(0x28, 1, ISP_ACK)});
    EXPECT_EQ(isp.SetCodeOption_28(1, 2), RETURN_HEADER_FAILED);
    EXPECT_EQ(device->sent().size(), 2u);  // part 0 and its poll
    EXPECT_EQ(clock.waits(), (std::vector<Wait>{Isp(5), Isp(10)}));
}

TEST_F(IspTest, SecondPartFailureOfSetCodeOptionIsReported) {
    queue({acked(0x08, 0), answer(0x08, 1, 0)});
    EXPECT_EQ(isp.SetCodeOption_08(1, 2), RETURN_ACK_FAILED);
    EXPECT_EQ(device->sent().size(), 2u);
}

TEST(IspResultName, NamesEveryCodeAndNothingElse) {
    const std::vector<std::pair<int, std::string>> cases{
        {RETURN_OUT_FAILED, "RETURN_OUT_FAILED"},
        {RETURN_IN_FAILED, "RETURN_IN_FAILED"},
        {RETURN_HEADER_FAILED, "RETURN_HEADER_FAILED"},
        {RETURN_ACK_FAILED, "RETURN_ACK_FAILED"},
        {RETURN_OK, "RETURN_OK"},
        {3, "unknown result"},
        {-1, "unknown result"}};
    for (const auto& [code, name] : cases) EXPECT_EQ(IspResultName(code), name) << code;
}

}  // namespace
}  // namespace kzisp::test
