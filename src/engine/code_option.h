// The 8-byte code option of the chips programmed in 8-byte packets (sequences A to D and
// G): where it sits in the image, reading it from the chip, and the update after the data
// phase, which leaves a protected chip's code option alone. The two command sets differ
// only in the operations they use.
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

struct CodeOptionCommands {
    int (*get)(ISP_Command& isp, std::span<uint32_t, 2> words);
    const char* getName;
    int (*set)(ISP_Command& isp, uint32_t word0, uint32_t word1);
    const char* setName;
    // The replies are fetched by the busy poll, which takes any word F0F0F0F0 for busy:
    // such a word is the poll giving up, never the chip's code option.
    bool polled;
};

extern const CodeOptionCommands kFirstSetCodeOption;   // 0x09, 0x08
extern const CodeOptionCommands kSecondSetCodeOption;  // 0x29, 0x28

// Image offset of the code option: 2 × the layout's word address.
std::size_t CodeOptionOffset(const FlashLayout& layout);

// The layout table decides every range a sequence reads from the image; refuses (and
// reports) one that would reach past the buffer, before anything is sent.
bool LayoutFitsImage(JobRun& run, std::size_t dataOffset, std::size_t packetSize);

CodeOption ImageCodeOption(JobRun& run);
bool ReadCodeOption(JobRun& run, const CodeOptionCommands& commands, CodeOption& option);

// Reads the chip's code option; when the chip is unprotected, writes the image's and reads
// it back. A protected chip, or a read-back that differs, is no failure: the chip may
// refuse some bits.
bool UpdateCodeOption(JobRun& run, const CodeOptionCommands& commands);

}  // namespace kzisp
