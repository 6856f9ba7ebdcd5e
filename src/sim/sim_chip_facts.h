// What each simulated chip is: its boot loader's USB identity, the version word it reports,
// how it talks, and its program memory in every revision. Typed in from the chips' own
// descriptions and kept apart from the programmer's catalogue on purpose: the simulated
// chip behaves by these facts alone, so a wrong number in the catalogue makes an update
// fail here as it would on a real chip, and the catalogue's golden test compares the two.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace kzisp {

// The command protocol a boot loader speaks.
enum class SimCommandSet {
    First,     // commands 01..09, every command answered by a reply read
    Second,    // commands 20..2A, replies behind the Enable Check Data busy poll
    Family64,  // the 64-byte forms of 01..05: no password reply, word-sum checksums
};

// Where the chip keeps its code option and how Get Code Option reads it.
// What one chip address counts.
enum class SimAddressUnit {
    Word16,  // a 16-bit program word: flash offset 2 x address
    Byte,
};

enum class SimCodeOption {
    None,     // no code option words
    Words8,   // 8 bytes at the code option address, read in two parts
    Page16,   // the same 8 bytes, but read as the page's last 16 bytes in four parts
    Block32,  // a 32-byte block at the end of the memory, read and written whole
};

// Program memory of one chip revision.
struct SimMemoryFacts {
    const char* chip;
    uint32_t versionAddress;     // where an image keeps its version (program words, or bytes)
    uint32_t size;               // bytes of program memory
    uint32_t checksumLength;     // bytes the chip sums for Get Check Sum area 0
    uint32_t codeOptionAddress;  // in 16-bit program words
    uint16_t securityMask;       // security bits of code option byte 6
    uint16_t eraseWaitFactor;    // erase progress waits per step (64-byte family)
    uint16_t xtalMask;           // oscillator bits of code option byte 6
    uint16_t blankChecksum;      // what area 0 sums to right after a chip erase
    uint16_t eraseCount;         // the value byte Enable Erase must carry
    uint16_t packetCount;        // data packets that fill the programmed range
};

// One boot-loader variant and the chip names it answers to.
struct SimChipFacts {
    const char* chip;
    SimAddressUnit addressUnit;  // 16-bit words: the chip also keeps code option words
    uint16_t bootVid;
    uint16_t bootPid;
    uint8_t familyByte;  // version word byte 0
    uint8_t chipByte;    // version word byte 1
    uint8_t revision;    // version word byte 3 unless configured otherwise
    uint8_t reportSize;  // payload bytes of a feature report
    SimCommandSet commandSet;
    SimCodeOption codeOption;
    uint8_t reservedBytes;  // first bytes the data phase never writes (the loader's own)
    bool blankReport;       // reports the blank checksum, not the byte sum, when fully erased
    bool memoryByByte2;     // version byte 2, not the revision, selects the memory
    uint8_t erasedValue;
    uint8_t bootRequestLastByte;  // of AA 55 A5 5A FF 00 33 xx
    uint8_t firstMemory;          // index into simMemories(); revisions follow it
    uint16_t eraseStepMs;         // how long one erase progress step takes
    uint16_t packetMs;            // how long one data packet takes to write
    std::span<const char* const> names;
};

std::span<const SimChipFacts> simChips();
std::span<const SimMemoryFacts> simMemories();

// The chip a name of the chip list selects (exact, case-sensitive), by its index in simChips().
std::optional<std::size_t> findSimChip(std::string_view name);

// The memory the chip reports for its version bytes: the first memory plus the revision
// (or byte 2), or the first memory when that index lies beyond the table.
std::size_t simMemoryIndex(const SimChipFacts& chip, uint8_t versionByte2, uint8_t revision);

// The boot request the chip's application firmware answers.
std::array<uint8_t, 8> simBootRequest(const SimChipFacts& chip);

}  // namespace kzisp
