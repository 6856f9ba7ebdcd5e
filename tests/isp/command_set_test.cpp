// The command sets as the boot loaders and the failure reports know them: every opcode and
// every step name, typed in apart from the table under test. Scripts match the names the
// command line prints, so none may move.
#include "isp/command_set.h"

#include <gtest/gtest.h>

#include <string>

namespace kzisp {
namespace {

struct SetCase {
    const char* name;
    const CommandSet& set;
    uint8_t getFirmwareVersion, comparePassword, enableErase, getCheckSum, getCodeOption,
        enableCheckData;
    const char* stepNames[kIspStepCount];
};

const SetCase kCases[] = {
    {"first",
     kFirstCommandSet,
     0x01,
     0x02,
     0x04,
     0x06,
     0x09,
     0x0A,
     {"", "GetFirmwareVersion_01", "CompareISPPassword_02", "SetEncryptionAlgorithm_03",
      "EnableErase_04", "GetEraseResult_04", "EnableProgram_05", "GetCheckSum_06",
      "ReturnUserMode_07", "SetCodeOption_08", "GetCodeOption_09"}},
    {"second",
     kSecondCommandSet,
     0x21,
     0x22,
     0x24,
     0x26,
     0x29,
     0x2A,
     {"EnterISPMode_20", "GetFirmwareVersion_21", "CompareISPPassword_22",
      "SetEncryptionAlgorithm_23", "EnableErase_24", "GetEraseResult_24", "EnableProgram_25",
      "GetCheckSum_26", "ReturnUserMode_27", "SetCodeOption_28", "GetCodeOption_29"}},
    {"64-byte forms",
     kLongCommandSet,
     0x01,
     0x02,
     0x04,
     0x06,
     0x09,
     0x0A,
     {"", "GetFirmwareVersion64_01", "CompareISPPassword64_02", "SetEncryptionAlgorithm64_03",
      "EnableErase64_04", "", "EnableProgram64_05", "GetCheckSum_06", "ReturnUserMode_07", "",
      "GetCodeOption64_09"}},
};

TEST(CommandSet, OpcodesAndStepNames) {
    for (const SetCase& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.set.opcode(IspCommand::GetFirmwareVersion), c.getFirmwareVersion);
        EXPECT_EQ(c.set.opcode(IspCommand::ComparePassword), c.comparePassword);
        EXPECT_EQ(c.set.opcode(IspCommand::EnableErase), c.enableErase);
        EXPECT_EQ(c.set.opcode(IspCommand::GetCheckSum), c.getCheckSum);
        EXPECT_EQ(c.set.opcode(IspCommand::GetCodeOption), c.getCodeOption);
        EXPECT_EQ(c.set.opcode(IspCommand::EnableCheckData), c.enableCheckData);
        for (std::size_t step = 0; step < kIspStepCount; ++step) {
            EXPECT_EQ(std::string(c.set.stepName(static_cast<IspStep>(step))), c.stepNames[step])
                << "step " << step;
        }
    }
    EXPECT_EQ(kSecondCommandSet.opcode(IspCommand::EnterIspMode), 0x20);
}

// What sets the second set apart beyond its opcodes: replies behind the busy poll, shorter
// checksum wait, waits between code option parts, acknowledged packets, a Return User Mode
// that counts, and Enter ISP Mode first.
TEST(CommandSet, OnlyTheSecondSetPollsAcknowledgesAndEntersIspMode) {
    EXPECT_EQ(kFirstCommandSet.fetch, ReplyFetch::Read);
    EXPECT_EQ(kSecondCommandSet.fetch, ReplyFetch::BusyPoll);
    EXPECT_EQ(kLongCommandSet.fetch, ReplyFetch::Read);
    EXPECT_EQ(kFirstCommandSet.checkSumWaitMs, 150);
    EXPECT_EQ(kSecondCommandSet.checkSumWaitMs, 80);
    EXPECT_EQ(kFirstCommandSet.codeOptionPartWaitMs, 0);
    EXPECT_EQ(kSecondCommandSet.codeOptionPartWaitMs, 5);
    for (const CommandSet* set : {&kFirstCommandSet, &kLongCommandSet}) {
        EXPECT_FALSE(set->acknowledgesPackets);
        EXPECT_FALSE(set->confirmsUserMode);
        EXPECT_FALSE(set->entersIspMode);
    }
    EXPECT_TRUE(kSecondCommandSet.acknowledgesPackets);
    EXPECT_TRUE(kSecondCommandSet.confirmsUserMode);
    EXPECT_TRUE(kSecondCommandSet.entersIspMode);
    EXPECT_EQ(kLongCommandSet.form, PayloadForm::Long);
    EXPECT_EQ(kFirstCommandSet.form, PayloadForm::Short);
    EXPECT_EQ(kSecondCommandSet.form, PayloadForm::Short);
}

}  // namespace
}  // namespace kzisp
