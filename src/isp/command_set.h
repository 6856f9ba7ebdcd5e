// The boot loaders speak one of two command sets. They share their commands and payload
// layouts; they differ in the opcodes (0x01.. or 0x21..), in how a reply is fetched (read
// straight after the command, or through the Enable Check Data busy poll) and in a few waits.
// The first set also has 64-byte forms of some commands, for chips with 64-byte reports.
// A CommandSet value says all of that once, so each operation and each programming step is
// written once for every set.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kzisp {

// A command's number within its set: the opcode is the set's base plus this.
enum class IspCommand : uint8_t {
    EnterIspMode = 0x00,  // second set only
    GetFirmwareVersion = 0x01,
    ComparePassword = 0x02,
    SetEncryptionAlgorithm = 0x03,
    EnableErase = 0x04,
    EnableProgram = 0x05,
    GetCheckSum = 0x06,
    ReturnUserMode = 0x07,
    SetCodeOption = 0x08,
    GetCodeOption = 0x09,
    EnableCheckData = 0x0A,  // second set only: the busy poll that fetches every reply
};

// The steps a failure report can name; Enable Erase's late reply is a step of its own.
enum class IspStep : uint8_t {
    EnterIspMode,
    GetFirmwareVersion,
    ComparePassword,
    SetEncryptionAlgorithm,
    EnableErase,
    GetEraseResult,
    EnableProgram,
    GetCheckSum,
    ReturnUserMode,
    SetCodeOption,
    GetCodeOption,
};
inline constexpr std::size_t kIspStepCount = 11;

enum class ReplyFetch {
    Read,      // the reply is read straight after the command
    BusyPoll,  // the reply is fetched by Enable Check Data, repeated while the chip is busy
};

enum class PayloadForm {
    Short,  // 8-byte payloads
    Long,   // the 64-byte forms of the first set
};

struct CommandSet {
    uint8_t opcodeBase;
    ReplyFetch fetch;
    PayloadForm form;
    int checkSumWaitMs;        // between Get Check Sum and its reply
    int codeOptionPartWaitMs;  // between each part of Get/Set Code Option and its reply (0: none)
    bool acknowledgesPackets;  // every data packet is answered with 0xFA in its first byte
    bool confirmsUserMode;     // a run counts only once Return User Mode was sent
    // The names failure reports give the steps (users and scripts see them); empty where the
    // set has no such step.
    std::array<std::string_view, kIspStepCount> stepNames;

    uint8_t opcode(IspCommand command) const {
        return static_cast<uint8_t>(opcodeBase + static_cast<uint8_t>(command));
    }
    std::string_view stepName(IspStep step) const {
        return stepNames[static_cast<std::size_t>(step)];
    }
};

inline constexpr CommandSet kFirstCommandSet{
    0x00,
    ReplyFetch::Read,
    PayloadForm::Short,
    150,
    0,
    false,
    false,
    {"", "GetFirmwareVersion_01", "CompareISPPassword_02", "SetEncryptionAlgorithm_03",
     "EnableErase_04", "GetEraseResult_04", "EnableProgram_05", "GetCheckSum_06",
     "ReturnUserMode_07", "SetCodeOption_08", "GetCodeOption_09"},
};

inline constexpr CommandSet kSecondCommandSet{
    0x20,
    ReplyFetch::BusyPoll,
    PayloadForm::Short,
    80,
    5,
    true,
    true,
    {"EnterISPMode_20", "GetFirmwareVersion_21", "CompareISPPassword_22",
     "SetEncryptionAlgorithm_23", "EnableErase_24", "GetEraseResult_24", "EnableProgram_25",
     "GetCheckSum_26", "ReturnUserMode_27", "SetCodeOption_28", "GetCodeOption_29"},
};

// The 64-byte forms. Commands without one (Get Check Sum, Return User Mode ...) go out in
// their 8-byte first-set form; the chips that use these forms report their checksums in a
// raw 64-byte reply instead.
inline constexpr CommandSet kLongCommandSet{
    0x00,
    ReplyFetch::Read,
    PayloadForm::Long,
    150,
    0,
    false,
    false,
    {"", "GetFirmwareVersion64_01", "CompareISPPassword64_02", "SetEncryptionAlgorithm64_03",
     "EnableErase64_04", "", "EnableProgram64_05", "GetCheckSum_06", "ReturnUserMode_07", "",
     "GetCodeOption64_09"},
};

}  // namespace kzisp
