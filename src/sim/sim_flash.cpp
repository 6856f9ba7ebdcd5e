/*
 * Models a simulated chip's program memory as a byte vector that planSimFlash sizes and lays out
 * from the chip and memory facts. The constructor fills it with the erased value and puts
 * reservedBytesOf's bytes at its start, so blank memory byte-sums to the layout's blank checksum.
 * Fill, erase and write change the bytes, and the checksum queries read them back as 16-bit byte
 * sums or little-endian word sums.
 */
#include "sim/sim_flash.h"

#include <algorithm>

namespace kzisp {

namespace {

// Rounds up to whole 512-byte pages: 1000 becomes 1024, and 1024 stays 1024.
uint32_t roundUpToPage(uint64_t n) {
    return static_cast<uint32_t>((n + kSimPageSize - 1) / kSimPageSize * kSimPageSize);
}

}  // namespace

SimFlashPlan planSimFlash(const SimChipFacts& chip, const SimMemoryFacts& memory) {
    SimFlashPlan plan;
    // Covers the longer of the image and the summed range. For Word16 chips, codeOptionAddress is
    // doubled to a byte offset and 8 bytes past it are kept inside the memory.
    uint64_t size = std::max(memory.size, memory.checksumLength);
    if (chip.addressUnit == SimAddressUnit::Word16)
        size = std::max<uint64_t>(size, 2ull * memory.codeOptionAddress + 8);
    plan.size = roundUpToPage(size);
    // The 64-byte family erases and sums its whole memory; the others their summed range.
    plan.mainEnd = chip.commandSet == SimCommandSet::Family64 ? memory.size : memory.checksumLength;
    plan.reservedCount = chip.reservedBytes;
    plan.erasedValue = chip.erasedValue;
    plan.blankReport = chip.blankReport;
    plan.checksumLength = memory.checksumLength;
    plan.blankChecksum = memory.blankChecksum;
    return plan;
}

std::vector<uint8_t> reservedBytesOf(const SimFlashPlan& plan) {
    const uint32_t r = plan.reservedCount;
    if (r == 0 || plan.checksumLength < r) return {};
    const uint32_t rest = (plan.checksumLength - r) * plan.erasedValue;
    uint32_t sum = (plan.blankChecksum - rest) & 0xFFFF;
    sum = std::min(sum, r * 0xFF);  // every layout in the catalogue fits
    // Example: r 4, checksumLength 16, erased 0xFF, blank checksum 3070. Then rest is 12 × 255 =
    // 3060 and sum is 10, so every byte starts at 2 and the first 10 % 4 = 2 get one more, giving
    // 3, 3, 2, 2.
    std::vector<uint8_t> bytes(r, static_cast<uint8_t>(sum / r));
    for (uint32_t i = 0; i < sum % r; ++i) ++bytes[i];
    return bytes;
}

// plan.size is at least checksumLength, which is at least r whenever bytes come back, so the copy
// stays inside the memory.
SimFlash::SimFlash(const SimFlashPlan& plan) : plan_(plan), bytes_(plan.size, plan.erasedValue) {
    const std::vector<uint8_t> reserved = reservedBytesOf(plan_);
    std::copy(reserved.begin(), reserved.end(), bytes_.begin());
}

void SimFlash::fillOldFirmware() {
    for (uint32_t i = plan_.reservedCount; i < plan_.mainEnd && i < bytes_.size(); ++i) {
        bytes_[i] = static_cast<uint8_t>(i * 37 + 11);
    }
}

void SimFlash::eraseMain() {
    const uint32_t end = std::min<uint32_t>(plan_.mainEnd, static_cast<uint32_t>(bytes_.size()));
    for (uint32_t i = plan_.reservedCount; i < end; ++i) bytes_[i] = plan_.erasedValue;
}

bool SimFlash::erasePage(uint32_t offset) {
    if (offset >= bytes_.size()) return false;
    // Aligns down, so offset 700 erases bytes 512 to 1023.
    const uint32_t begin = offset / kSimPageSize * kSimPageSize;
    std::fill_n(bytes_.begin() + begin, std::min<std::size_t>(kSimPageSize, bytes_.size() - begin),
                plan_.erasedValue);
    return true;
}

bool SimFlash::inRange(uint64_t offset, uint64_t length) const {
    // Checks offset against the size before checking length against what remains, so offset +
    // length never overflows. An empty range at the very end counts as inside.
    return offset <= bytes_.size() && length <= bytes_.size() - offset;
}

bool SimFlash::touchesReserved(uint64_t offset, uint64_t length) const {
    // The reserved bytes start at 0, so a non-empty range touches them exactly when it starts
    // before reservedCount.
    return length > 0 && offset < plan_.reservedCount;
}

bool SimFlash::write(uint32_t offset, std::span<const uint8_t> data) {
    if (!inRange(offset, data.size())) return false;
    std::copy(data.begin(), data.end(), bytes_.begin() + offset);
    return true;
}

uint32_t SimFlash::byteSum(uint32_t begin, uint32_t end) const {
    end = std::min<uint32_t>(end, static_cast<uint32_t>(bytes_.size()));
    uint32_t sum = 0;
    for (uint32_t i = begin; i < end; ++i) sum += bytes_[i];
    return sum;
}

uint16_t SimFlash::area0Sum(uint32_t offset) const {
    // The blank test always looks from byte 0, whatever offset is.
    if (plan_.blankReport) {
        const auto range =
            std::span(bytes_).first(std::min<std::size_t>(plan_.checksumLength, bytes_.size()));
        const bool blank = std::all_of(range.begin(), range.end(),
                                       [&](uint8_t b) { return b == plan_.erasedValue; });
        if (blank) return plan_.blankChecksum;
    }
    return static_cast<uint16_t>(byteSum(offset, plan_.checksumLength));
}

uint16_t SimFlash::area1Sum(uint32_t offset) const {
    // Example: offset 700 sums bytes 700 to 1023. byteSum clips the end to the memory.
    const uint64_t pageEnd = (uint64_t{offset} / kSimPageSize + 1) * kSimPageSize;
    return static_cast<uint16_t>(
        byteSum(offset, static_cast<uint32_t>(std::min<uint64_t>(pageEnd, UINT32_MAX))));
}

uint16_t SimFlash::wordSum(uint32_t length) const {
    // Little-endian 16-bit words; a lone last byte counts as a word with a zero high byte.
    length = std::min<uint32_t>(length, static_cast<uint32_t>(bytes_.size()));
    uint32_t sum = 0;
    for (uint32_t i = 0; i < length; i += 2) {
        // Example: bytes 01 02 03 with length 3 give 0x0201 + 0x0003 = 0x0204.
        sum += bytes_[i] + (i + 1 < length ? uint32_t{bytes_[i + 1]} << 8 : 0);
    }
    return static_cast<uint16_t>(sum);
}

}  // namespace kzisp
