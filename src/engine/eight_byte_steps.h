// The steps the 8-byte erase-write-verify sequences of both command sets share: the
// password, the erase with its blank check, the 8-byte code option (where it sits in the
// image, reading it, and the update that leaves a protected chip alone) and the verify.
// The two command sets differ only in the CommandSet they are given.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "catalogue/chip_catalogue.h"
#include "isp/command_set.h"

namespace kzisp {

class JobRun;

inline constexpr std::size_t kCodeOptionSize = 8;
inline constexpr std::size_t kCodeOptionByte6 = 6;  // X'tal and security bits

using CodeOption = std::array<uint8_t, kCodeOptionSize>;

inline constexpr int kEraseSteps = 100;

// Compare ISP Password with the job's 4 bytes.
bool ComparePassword(JobRun& run, const CommandSet& set);

// Stage 0, Enable Erase with the layout's address and erase count, the 100-step erase wait
// (eraseStepDelay after each), Get Erase Result, and the blank checksum.
bool EraseAndBlankCheck(JobRun& run, const CommandSet& set);

// Get Check Sum against the byte sum of the image over the layout's checksum length.
bool VerifyByteSum(JobRun& run, const CommandSet& set);

// Image offset of the code option: 2 × the layout's word address.
std::size_t CodeOptionOffset(const FlashLayout& layout);

// The layout table decides every range a sequence reads from the image; refuses (and
// reports) one that would reach past the buffer, before anything is sent.
bool LayoutFitsImage(JobRun& run, std::size_t dataOffset, std::size_t packetSize);

CodeOption ImageCodeOption(JobRun& run);
bool ReadCodeOption(JobRun& run, const CommandSet& set, CodeOption& option);

// Reads the chip's code option; when the chip is unprotected, writes the image's and reads
// it back. A protected chip, or a read-back that differs, is no failure: the chip may
// refuse some bits.
bool UpdateCodeOption(JobRun& run, const CommandSet& set);

}  // namespace kzisp
