// The steps the programming sequences are made of, each written once for every command set:
// the layout check, the password, the erase and blank check, Enable Program and the data
// packets, the verify, the 8-byte code option and the return to user mode. The set and the
// record say how each step goes for the chip at hand.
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

const CommandSet& commandSetOf(const ChipRecord& record);

// The layout table decides every range a sequence reads from the image; refuses (and
// reports) one that would reach past the buffer, before anything is sent.
bool layoutFitsImage(JobRun& run);

// Compare ISP Password with the job's 4 bytes (the 64-byte form sends none).
bool comparePassword(JobRun& run, const CommandSet& set);

// Enable Erase with the layout's address and erase count, then the 100-step erase wait
// (eraseStepDelay after each step, the layout's erase-wait factor times for the 64-byte
// forms; the bar at step/progressDivisor), then Get Erase Result where the set has one.
bool erase(JobRun& run, const CommandSet& set, int progressDivisor);

// The chip's sum after the erase against the layout's blank checksum.
bool blankCheck(JobRun& run, const CommandSet& set);

// Enable Program for the layout's packet count from the record's data start address.
bool enableProgram(JobRun& run, const CommandSet& set);

// How a run of data packets moves the bar and paces itself: after packet i of n the bar
// goes to (progressScale·i)/n/progressDivisor + progressBase, then the run waits
// delayFactor × packetDelay. A scale of 0 leaves the bar alone.
struct PacketPacing {
    uint32_t progressScale;
    uint32_t progressDivisor;
    uint32_t progressBase;
    int delayFactor;
};

// How a packet that cannot be sent is reported.
enum class LostPacket {
    DataPacket,            // "a data packet could not be sent"
    NumberedPacket,        // "data packet i of n could not be sent"
    CodeOptionPagePacket,  // "a code option page packet could not be sent"
};

// Sends `bytes` in packets of `packetSize`, in order. Where the set acknowledges packets,
// each must be acknowledged before the next goes.
bool sendPackets(JobRun& run, const CommandSet& set, std::span<const uint8_t> bytes,
                 std::size_t packetSize, const PacketPacing& pacing, LostPacket lost);

// The image's data range: the layout's packets of the record's report size from the data
// start address.
std::span<const uint8_t> imageData(JobRun& run);

// The chip's sum of the image against the image's: the byte sum over the layout's checksum
// length, or for the 64-byte forms the word sum over its image length.
bool verify(JobRun& run, const CommandSet& set);

// Return User Mode; where the set confirms it, the run counts only if it was sent.
bool returnUserMode(JobRun& run, const CommandSet& set);

// Image offset of the code option: 2 × the layout's word address.
std::size_t codeOptionOffset(const FlashLayout& layout);
CodeOption imageCodeOption(JobRun& run);
// Get Code Option with 2 words (the code option) or 4 (the last 16 bytes of its page).
bool readCodeOption(JobRun& run, const CommandSet& set, std::span<uint32_t> words);
bool readCodeOption(JobRun& run, const CommandSet& set, CodeOption& option);

// Reads the chip's code option; when the chip is unprotected, writes the image's and reads
// it back. A protected chip, or a read-back that differs, is no failure: the chip may
// refuse some bits.
bool updateCodeOption(JobRun& run, const CommandSet& set);

// The X'tal check before erasing: passes when the oscillator bits of code option byte 6
// agree, or when the user answers Yes to the question.
bool xtalCheck(JobRun& run, uint8_t deviceByte6, uint8_t imageByte6);

}  // namespace kzisp
