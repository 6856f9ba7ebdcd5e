// The built-in knowledge of every chip kzisp can program: chip names, boot-loader
// records, flash layouts and programming delays. The tables are constant; only the
// run-time fields of a ChipRecord change, and those live in a ChipCatalogue instance
// so that every update run (and every test) can own its own copy.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kzisp {

struct ChipNameEntry {
    uint32_t recordIndex;
    const char* name;  // shown and compared as is (ASCII)
};

struct FlashLayout {
    const char* name;
    uint8_t index;
    uint32_t versionAddress;
    uint32_t imageLength;
    uint32_t checksumLength;
    uint32_t codeOptionAddress;  // 16-bit-word address
    uint16_t securityMask;
    uint16_t eraseWaitFactor;
    uint16_t xtalMask;
    uint16_t blankChecksum;
    uint16_t eraseCount;
    uint16_t packetCount;
    uint16_t eraseAddress;
};

struct ChipTiming {
    int32_t eraseStepDelay;  // ms
    int32_t packetDelay;     // ms
};

struct ChipRecord {
    const char* name;
    uint32_t id;
    int32_t family;  // 0, 1 or 2
    uint16_t vid;
    uint16_t pid;
    uint8_t familyByte;
    uint8_t chipByte;
    uint8_t versionByte2;  // run-time: written by the device check
    uint8_t revision;      // run-time: written by the device check
    uint8_t baseLayoutIndex;
    uint8_t layoutIndex;  // run-time
    int32_t timingIndex;
    int32_t routineIndex;
    int32_t reportSize;         // payload bytes: 8 or 64
    const FlashLayout* layout;  // run-time
    uint8_t* image;             // run-time: the FirmwareImage data, set at Start
};

inline constexpr std::size_t kChipNameCount = 39;
inline constexpr std::size_t kChipRecordCount = 19;
inline constexpr std::size_t kFlashLayoutCount = 22;
inline constexpr std::size_t kChipTimingCount = 7;

extern const std::array<ChipNameEntry, kChipNameCount> kChipNames;
extern const std::array<FlashLayout, kFlashLayoutCount> kFlashLayouts;
extern const std::array<ChipTiming, kChipTimingCount> kChipTimings;

// Exact, case-sensitive search of the chip name list; 0 (the first record) when absent.
uint32_t LookupChipIndex(std::string_view name);

// Like LookupChipIndex, but tells an unknown name apart instead of falling back to 0.
// For front ends that must refuse a mistyped name rather than flash record 0.
bool FindChipName(std::string_view name, uint32_t& recordIndex);

// The ChipRecord table with its run-time fields at their start values.
class ChipCatalogue {
  public:
    ChipCatalogue();

    ChipRecord& record(std::size_t index) { return records_.at(index); }
    const ChipRecord& record(std::size_t index) const { return records_.at(index); }
    std::size_t recordCount() const { return records_.size(); }

    // Puts every run-time field back to its start value.
    void reset();

  private:
    std::array<ChipRecord, kChipRecordCount> records_;
};

// The start values of the ChipRecord table (run-time fields as at program start).
const std::array<ChipRecord, kChipRecordCount>& ChipRecordDefaults();

}  // namespace kzisp
