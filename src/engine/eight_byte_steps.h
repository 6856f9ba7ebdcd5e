// The steps sequences A to D (first command set) and G (second command set) share: the
// password, the erase with its blank check, the 8-byte code option (where it sits in the
// image, reading it, and the update that leaves a protected chip alone) and the verify.
// The two command sets differ only in the operations they use.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "catalogue/chip_catalogue.h"

namespace kzisp {

class ISP_Command;
class JobRun;

inline constexpr std::size_t kCodeOptionSize = 8;
inline constexpr std::size_t kCodeOptionByte6 = 6;  // X'tal and security bits

using CodeOption = std::array<uint8_t, kCodeOptionSize>;

struct EightByteCommands {
    int (*comparePassword)(ISP_Command& isp, std::span<const uint8_t, 4> password);
    const char* comparePasswordName;
    int (*enableErase)(ISP_Command& isp, uint16_t address, uint8_t value);
    const char* enableEraseName;
    int (*eraseResult)(ISP_Command& isp);
    const char* eraseResultName;
    int (*checkSum)(ISP_Command& isp, uint16_t& sum);  // area 0, address 0
    const char* checkSumName;
    int (*get)(ISP_Command& isp, std::span<uint32_t, 2> words);
    const char* getName;
    int (*set)(ISP_Command& isp, uint32_t word0, uint32_t word1);
    const char* setName;
    // The replies are fetched by the busy poll, which takes any word F0F0F0F0 for busy:
    // such a word is the poll giving up, never the chip's code option.
    bool polled;
};

extern const EightByteCommands kFirstSetCommands;   // 0x02, 0x04, 0x06, 0x09, 0x08
extern const EightByteCommands kSecondSetCommands;  // 0x22, 0x24, 0x26, 0x29, 0x28

inline constexpr int kEraseSteps = 100;

// Compare ISP Password with the job's 4 bytes.
bool ComparePassword(JobRun& run, const EightByteCommands& commands);

// Stage 0, Enable Erase with the layout's address and erase count, the 100-step erase wait
// (eraseStepDelay after each), Get Erase Result, and the blank checksum.
bool EraseAndBlankCheck(JobRun& run, const EightByteCommands& commands);

// Get Check Sum against the byte sum of the image over the layout's checksum length.
bool VerifyByteSum(JobRun& run, const EightByteCommands& commands);

// Image offset of the code option: 2 × the layout's word address.
std::size_t CodeOptionOffset(const FlashLayout& layout);

// The layout table decides every range a sequence reads from the image; refuses (and
// reports) one that would reach past the buffer, before anything is sent.
bool LayoutFitsImage(JobRun& run, std::size_t dataOffset, std::size_t packetSize);

CodeOption ImageCodeOption(JobRun& run);
bool ReadCodeOption(JobRun& run, const EightByteCommands& commands, CodeOption& option);

// Reads the chip's code option; when the chip is unprotected, writes the image's and reads
// it back. A protected chip, or a read-back that differs, is no failure: the chip may
// refuse some bits.
bool UpdateCodeOption(JobRun& run, const EightByteCommands& commands);

}  // namespace kzisp
