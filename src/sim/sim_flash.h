// The program memory of a simulated boot loader, and how its blank checksum comes out.
//
// The main array is [0, mainEnd): the layout's checksum length for the 8-byte chips, its
// image length for the 64-byte family. A chip erase sets it to the erased value, except
// for the reserved first bytes; the code-option page lies beyond it and survives.
//
// Blank checksum, per kind of chip:
// - Chips whose data phase starts at image offset 16 (first set) or 8 (second set) own
//   reserved first bytes the data phase never writes and the erase never clears (the boot
//   loader's entry words). Their values are chosen so that their sum plus 0xFF for every
//   other byte of the summed range gives the layout's blank checksum, so area-0 sums are
//   plain byte sums at all times. A correct image carries these bytes at its start, as the
//   verify sum covers them.
// - The 64-byte family reports a word sum over the image length; all-0xFF memory gives the
//   layout's blank checksum by itself (0x8000, 0xC000, 0xE000, 0x0000), nothing reserved.
// - KZM323100B writes from offset 0, so nothing can be reserved, and 0xFF bytes do not sum
//   to its blank checksum. Its boot loader reports the blank checksum exactly when the whole
//   summed range holds the erased value, and the honest byte sum otherwise ("blank report").
// - KZM32640 is never blank-checked; nothing is reserved.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "sim/sim_chip_facts.h"

namespace kzisp {

inline constexpr uint32_t kSimPageSize = 512;

struct SimFlashPlan {
    uint32_t size = 0;           // bytes of memory modelled
    uint32_t mainEnd = 0;        // end of the chip-erased array
    uint32_t reservedCount = 0;  // reserved first bytes
    uint8_t erasedValue = 0xFF;
    bool blankReport = false;  // area 0 reports the blank checksum when all erased
    uint32_t checksumLength = 0;
    uint16_t blankChecksum = 0;
};

// How the flash of `chip` with `memory` is modelled.
SimFlashPlan planSimFlash(const SimChipFacts& chip, const SimMemoryFacts& memory);

// The reserved first bytes of a plan: their byte sum makes the area-0 blank sum come out.
std::vector<uint8_t> reservedBytesOf(const SimFlashPlan& plan);

class SimFlash {
  public:
    explicit SimFlash(const SimFlashPlan& plan);

    const SimFlashPlan& plan() const { return plan_; }
    std::span<const uint8_t> bytes() const { return bytes_; }

    // Fills the main array (not the reserved bytes) with a deterministic old firmware.
    void fillOldFirmware();
    void eraseMain();
    // Erases the 512-byte page holding `offset`; false when it lies outside the memory.
    bool erasePage(uint32_t offset);
    // Overwrites; false (nothing written) when the range leaves the memory.
    bool write(uint32_t offset, std::span<const uint8_t> data);
    bool inRange(uint64_t offset, uint64_t length) const;
    // Whether [offset, offset+length) touches the reserved bytes.
    bool touchesReserved(uint64_t offset, uint64_t length) const;

    // Get Check Sum area 0: the byte sum from `offset` to the checksum length (see above).
    uint16_t area0Sum(uint32_t offset) const;
    // Get Check Sum area 1: the byte sum from `offset` to the end of its page.
    uint16_t area1Sum(uint32_t offset) const;
    // The 64-byte family's word sum over the first `length` bytes.
    uint16_t wordSum(uint32_t length) const;

  private:
    uint32_t byteSum(uint32_t begin, uint32_t end) const;

    SimFlashPlan plan_;
    std::vector<uint8_t> bytes_;
};

}  // namespace kzisp
