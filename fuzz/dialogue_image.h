// The image the device-dialogue target programs, shared with the tool that records its
// seed dialogues from the simulated chips: fixed pseudo-random bytes, the simulated chip's
// reserved first bytes (which its boot loader never overwrites, so a recorded verify sum
// matches), and the chip's version word at every version address a layout may name,
// counted in words and in bytes, so a device that reports the same version passes the
// version check.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "catalogue/chip_catalogue.h"
#include "image/firmware_image.h"
#include "sim/sim_boot_loader.h"
#include "sim/sim_config.h"

namespace kzisp::fuzz {

// The reserved bytes of the first simulated chip of record `recordIndex`, made once.
inline const std::vector<uint8_t>& simReservedBytes(uint32_t recordIndex) {
    static const auto all = [] {
        std::array<std::vector<uint8_t>, kChipRecordCount> bytes;
        for (const ChipNameEntry& entry : kChipNames) {
            std::vector<uint8_t>& slot = bytes.at(entry.recordIndex);
            SimConfig config;
            std::string error;
            if (!slot.empty() || !parseSimulationSpec(entry.name, config, error)) continue;
            slot = SimBootLoader(config).reservedBytes();
        }
        return bytes;
    }();
    return all.at(recordIndex);
}

inline void prepareDialogueImage(FirmwareImage& image, uint32_t recordIndex,
                                 const ChipRecord& record, uint8_t byte2, uint8_t byte3) {
    uint32_t x = 12345;
    for (uint8_t& b : image.data) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(x >> 24);
    }
    const uint8_t version[4] = {record.familyByte, record.chipByte, byte2, byte3};
    for (const FlashLayout& layout : kFlashLayouts) {
        for (const uint64_t at :
             {uint64_t{layout.versionAddress}, uint64_t{2} * layout.versionAddress}) {
            if (at + 4 <= kFirmwareImageSize)
                std::copy_n(version, 4, image.data.begin() + static_cast<long>(at));
        }
    }
    // Last: another layout's version address may be 0, inside the reserved bytes, and the
    // chip never writes those, so the verify sum holds only with the chip's own values.
    const std::vector<uint8_t>& reserved = simReservedBytes(recordIndex);
    std::copy_n(reserved.begin(), std::min(reserved.size(), image.data.size()), image.data.begin());
}

}  // namespace kzisp::fuzz
