// The 64-byte family's security word. Its status broadcasts (Family64Status) are in
// engine/job_host.h, where they leave the engine.
#pragma once

#include <array>
#include <cstdint>

#include "catalogue/chip_catalogue.h"
#include "engine/job_host.h"

namespace kzisp {

// The security word for a code security level: 0x5A5A for level 1, 0xA5A5 for level 2,
// the chip's own open word for level 0, and 0x55AA for level 3 or anything else, so an
// unexpected level secures rather than opens the chip.
constexpr uint16_t securityWordFor(const Family64Traits& chip, int32_t codeSecurity) {
    switch (codeSecurity) {
        case 0:
            return chip.openSecurityWord;
        case 1:
            return 0x5A5A;
        case 2:
            return 0xA5A5;
        default:
            return 0x55AA;
    }
}

// The chip keeps its security state in group bytes 2 and 3: the word's low byte, then its
// high byte.
inline void putSecurityWord(std::array<uint8_t, 4>& group, uint16_t word) {
    group[2] = static_cast<uint8_t>(word);
    group[3] = static_cast<uint8_t>(word >> 8);
}

}  // namespace kzisp
