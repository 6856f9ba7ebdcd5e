// The simulated chips' facts. Typed in by hand from the chip descriptions, never derived
// from the programmer's catalogue: the two tables check each other.
#include "sim/sim_chip_facts.h"

#include <algorithm>

namespace kzisp {

namespace {

using Set = SimCommandSet;
using Option = SimCodeOption;
using Unit = SimAddressUnit;

// findSimChip searches only these lists, never a row's chip field, so a row's own chip string is
// found only where it is also listed; each list is bound to its row through the names span, which
// takes its length from the array.
constexpr const char* kKzm30110Names[] = {"KZM30220", "KZM303300", "KZM304400",
                                          "KZM30550", "KZM306600", "KZM30770"};
constexpr const char* kKzm30990Names[] = {"KZM31100", "KZM313200", "KZM31430"};
constexpr const char* kKzm31540Names[] = {"KZM31650", "KZM317600", "KZM31870"};
// A name with the B suffix reaches a different row and different memories from its plain form: one
// of these reaches first memory 5, while its plain form reaches first memory 0.
constexpr const char* kKzm30110BNames[] = {"KZM30220B", "KZM303300B", "KZM304400B",
                                           "KZM30550B", "KZM306600B", "KZM30770B"};
constexpr const char* kKzm30990BNames[] = {"KZM31100B", "KZM312100B", "KZM313200B", "KZM31430B"};
constexpr const char* kKzm31540BNames[] = {"KZM31870B"};
// This name reaches the only row using the Second command set, and the only row whose boot request
// ends in 0x81 rather than 0xCC.
constexpr const char* kKzm324200Names[] = {"KZM325300"};
constexpr const char* kKzm30990CNames[] = {"KZM30990C"};
constexpr const char* kKzm30880DNames[] = {"KZM30880D"};
// These three lists reach three rows that share the boot VID/PID and version bytes 0 and 1, and
// differ only in revision (3, 2, 1) and first memory (12, 13, 14).
constexpr const char* kKzr30770Names[] = {"KZR3055x"};
constexpr const char* kKzr30440Names[] = {"KZR3033x"};
constexpr const char* kKzr30220Names[] = {"KZR3011x"};
// These four names share one row: the only Word16 row with 64-byte reports and the only one with
// blankReport set.
constexpr const char* kKzm323100BNames[] = {"KZM323100B", "KZM320900B", "KZM319800B", "KZM322000B"};
constexpr const char* kKzr30990Names[] = {"KZR3088x"};
constexpr const char* kKzr30660BNames[] = {"KZR3055xB"};
constexpr const char* kKzm30880FNames[] = {"KZM30880F"};
constexpr const char* kKzm32640Names[] = {"KZM32640"};
constexpr const char* kKzr31100Names[] = {"KZR31100"};
constexpr const char* kKzr31210Names[] = {"KZR31210"};

// chip, address unit, boot VID, boot PID, family byte, chip byte, revision, report size,
// command set, code option, reserved bytes, blank report, memory by byte 2, erased value,
// boot request last byte, first memory, erase step ms, packet ms, names.
const SimChipFacts kChips[] = {
    {"KZM30110", Unit::Word16, 0x5E1B, 0x7300, 0x00, 0x01, 0, 8, Set::First, Option::Words8, 16,
     false, false, 0xFF, 0xCC, 0, 17, 1, kKzm30110Names},
    {"KZM30990", Unit::Word16, 0x5E1B, 0x7400, 0x00, 0x02, 0, 8, Set::First, Option::Words8, 16,
     false, false, 0xFF, 0xCC, 2, 11, 1, kKzm30990Names},
    {"KZM31540", Unit::Word16, 0x5E1B, 0x7500, 0x00, 0x03, 0, 8, Set::First, Option::Words8, 16,
     false, false, 0xFF, 0xCC, 4, 30, 1, kKzm31540Names},
    {"KZM30110B", Unit::Word16, 0x5E1B, 0x7600, 0x00, 0x04, 0, 8, Set::First, Option::Words8, 16,
     false, false, 0xFF, 0xCC, 5, 17, 1, kKzm30110BNames},
    {"KZM30990B", Unit::Word16, 0x5E1B, 0x7700, 0x00, 0x05, 0, 8, Set::First, Option::Words8, 16,
     false, false, 0xFF, 0xCC, 6, 11, 1, kKzm30990BNames},
    {"KZM31540B", Unit::Word16, 0x5E1B, 0x7500, 0x00, 0x06, 0, 8, Set::First, Option::Words8, 16,
     false, false, 0xFF, 0xCC, 7, 30, 1, kKzm31540BNames},
    {"KZM324200", Unit::Word16, 0x5E1B, 0x75F0, 0x00, 0x07, 0, 8, Set::Second, Option::Words8, 8,
     false, false, 0xFF, 0x81, 8, 38, 1, kKzm324200Names},
    {"KZM30990C", Unit::Word16, 0x5E1B, 0x7700, 0x00, 0x08, 0, 8, Set::First, Option::Words8, 16,
     false, false, 0xFF, 0xCC, 9, 11, 1, kKzm30990CNames},
    {"KZM30880D", Unit::Word16, 0x5E1B, 0x7800, 0x00, 0x09, 0, 8, Set::First, Option::Page16, 16,
     false, false, 0xFF, 0xCC, 10, 11, 1, kKzm30880DNames},
    {"KZR30770", Unit::Byte, 0x5E1B, 0x7900, 0x20, 0x01, 3, 64, Set::Family64, Option::None, 0,
     false, true, 0xFF, 0xCC, 12, 11, 1, kKzr30770Names},
    {"KZR30440", Unit::Byte, 0x5E1B, 0x7900, 0x20, 0x01, 2, 64, Set::Family64, Option::None, 0,
     false, true, 0xFF, 0xCC, 13, 11, 1, kKzr30440Names},
    {"KZR30220", Unit::Byte, 0x5E1B, 0x7900, 0x20, 0x01, 1, 64, Set::Family64, Option::None, 0,
     false, true, 0xFF, 0xCC, 14, 11, 1, kKzr30220Names},
    {"KZM323100B", Unit::Word16, 0x5E1B, 0x7B00, 0x00, 0x0A, 0, 64, Set::First, Option::Page16, 0,
     true, false, 0xFF, 0xCC, 15, 17, 1, kKzm323100BNames},
    {"KZR30990", Unit::Byte, 0x5E1B, 0x7010, 0x20, 0x02, 0, 64, Set::Family64, Option::None, 0,
     false, true, 0x00, 0xCC, 16, 11, 8, kKzr30990Names},
    {"KZR30660B", Unit::Byte, 0x5E1B, 0x7040, 0x20, 0x03, 0, 64, Set::Family64, Option::None, 0,
     false, true, 0x00, 0xCC, 17, 11, 8, kKzr30660BNames},
    {"KZM30880F", Unit::Word16, 0x5E1B, 0x7050, 0x00, 0x0B, 0, 8, Set::First, Option::Page16, 16,
     false, false, 0xFF, 0xCC, 18, 11, 1, kKzm30880FNames},
    {"KZM32640", Unit::Byte, 0x5E1B, 0x7110, 0x00, 0x0C, 0, 64, Set::First, Option::Block32, 0,
     false, false, 0xFF, 0xCC, 19, 11, 2, kKzm32640Names},
    {"KZR31100", Unit::Byte, 0x5E1B, 0x7120, 0x20, 0x03, 0, 64, Set::Family64, Option::None, 0,
     false, true, 0xFF, 0xCC, 20, 11, 8, kKzr31100Names},
    {"KZR31210", Unit::Byte, 0x5E1B, 0x7140, 0x20, 0x03, 0, 64, Set::Family64, Option::None, 0,
     false, true, 0xFF, 0xCC, 21, 11, 8, kKzr31210Names},
};

// chip, version address, size, checksum length, code option address, security mask,
// erase-wait factor, X'tal mask, blank checksum, erase count, packet count.
constexpr SimMemoryFacts kMemories[] = {
    {"KZM30110", 0x200C, 0x5100, 0x4000, 0x27FC, 0x42, 0x27FF, 0x30, 0xB0B0, 0x40, 0x7FE},
    {"KZM30110", 0x200C, 0x5100, 0x3F00, 0x27FC, 0x42, 0x27FF, 0x30, 0xB1B0, 0x3F, 0x7DE},
    {"KZM30990", 0x0F8C, 0x2900, 0x1F00, 0x13FC, 0x02, 0, 0x30, 0xD21F, 0x1F, 0x3DE},
    {"KZM30990", 0x0F8C, 0x2900, 0x1E00, 0x13FC, 0x02, 0, 0x30, 0xD31F, 0x1E, 0x3BE},
    {"KZM31540", 0x288C, 0x6100, 0x5000, 0x2FFC, 0x02, 0x2FFF, 0x30, 0xA138, 0x50, 0x9FE},
    {"KZM30110B", 0x200C, 0x5100, 0x3F00, 0x27FC, 0x42, 0x27FF, 0x30, 0xB1B0, 0x3F, 0x7DE},
    {"KZM30990B", 0x0F8C, 0x2900, 0x1E00, 0x13FC, 0x02, 0, 0x30, 0xD31F, 0x1E, 0x3BE},
    {"KZM31540B", 0x288C, 0x6100, 0x5000, 0x2FFC, 0x02, 0x2FFF, 0x30, 0xA138, 0x50, 0x9FE},
    {"KZM325300", 0x3A8C, 0x8100, 0x7400, 0x3FFC, 0x02, 0x3FFF, 0xE0, 0x8542, 0x74, 0xE7F},
    {"KZM30990C", 0x0F8C, 0x2900, 0x1E00, 0x13FC, 0x02, 0, 0x30, 0xD31F, 0x1E, 0x3BE},
    {"KZM30880D", 0x0D10, 0x2100, 0x1A00, 0x0FFC, 0x02, 0, 0, 0xD69D, 0x0C, 0x33E},
    {"KZM30880D", 0x0D10, 0x2100, 0x1A00, 0x0FFC, 0x02, 0, 0, 0xD69D, 0x0C, 0x33E},
    {"KZR30770", 0, 0x10000, 0x200, 0, 0, 2, 0, 0x8000, 0x40, 0x400},
    {"KZR30440", 0, 0x8000, 0x100, 0, 0, 1, 0, 0xC000, 0x20, 0x200},
    {"KZR30220", 0, 0x4000, 0x100, 0, 0, 1, 0, 0xE000, 0x10, 0x100},
    {"KZM323100B", 0x3C10, 0x8100, 0x7600, 0x3FFC, 0x02, 0x3FFF, 0x30, 0x7ACC, 0x3A, 0x1D8},
    {"KZR30990", 0x7801, 0x7800, 0xF0, 0, 0, 0, 0, 0x8000, 0x1E0, 0x1E0},
    {"KZR30660B", 0, 0x10000, 0x200, 0, 0, 0, 0, 0x8000, 0x400, 0x400},
    {"KZM30880F", 0x0D10, 0x2100, 0x1A00, 0x0FFC, 0x02, 0, 0, 0xD69D, 0x0C, 0x33E},
    {"KZM32640", 0x3004, 0x4000, 0x3000, 0x3FFB, 0x02, 0, 0, 0xD000, 0xC0, 0xC0},
    {"KZR31100", 0x0D10, 0x20000, 0x400, 0, 0, 0, 0, 0x0000, 0x80, 0x800},
    {"KZR31210", 0x0D10, 0x40000, 0x800, 0, 0, 0, 0, 0x0000, 0x100, 0x1000},
};

}  // namespace

// Both spans view the static tables and stay valid for the whole run; indices from findSimChip and
// simMemoryIndex point into them.
std::span<const SimChipFacts> simChips() {
    return kChips;
}
std::span<const SimMemoryFacts> simMemories() {
    return kMemories;
}

// Rows are searched in table order and the first hit wins; the match is exact, so a lower-case
// name or one with a trailing space finds nothing.
std::optional<std::size_t> findSimChip(std::string_view name) {
    for (std::size_t i = 0; i < std::size(kChips); ++i) {
        const auto& names = kChips[i].names;
        if (std::find(names.begin(), names.end(), name) != names.end()) return i;
    }
    return std::nullopt;
}

std::size_t simMemoryIndex(const SimChipFacts& chip, uint8_t versionByte2, uint8_t revision) {
    // The bound is the whole memory table of 22 entries, not the chip's own revisions. First
    // memory 0 with revision 1 gives 1, and with revision 5 gives 5; first memory 21 with revision
    // 3 gives 24, which falls back to 21.
    const std::size_t index = chip.firstMemory + (chip.memoryByByte2 ? versionByte2 : revision);
    return index < std::size(kMemories) ? index : chip.firstMemory;
}

std::array<uint8_t, 8> simBootRequest(const SimChipFacts& chip) {
    // Seven fixed bytes plus the row's last byte; the protocol compares against this whenever no
    // boot request is configured.
    return {0xAA, 0x55, 0xA5, 0x5A, 0xFF, 0x00, 0x33, chip.bootRequestLastByte};
}

}  // namespace kzisp
