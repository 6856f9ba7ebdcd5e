#include "image/firmware_image.h"

#include <algorithm>

#include "bytes/little_endian.h"
#include "catalogue/chip_catalogue.h"

namespace kzisp {

uint32_t imageByteSum(std::span<const uint8_t> bytes) {
    uint32_t sum = 0;
    for (const uint8_t b : bytes) sum += b;
    return sum;
}

uint16_t imageWordSum(std::span<const uint8_t> bytes) {
    uint32_t sum = 0;
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) sum += loadLe16(bytes, i);
    // A stepping loop that waits for i to hit an odd count exactly never ends and runs off
    // the buffer; the lone last byte is taken as a word with a zero high byte instead.
    if (i < bytes.size()) sum += bytes[i];
    return static_cast<uint16_t>(sum);
}

uint64_t imageOffsetOf(AddressUnit unit, uint32_t chipAddress) {
    return unit == AddressUnit::Word16 ? uint64_t{2} * chipAddress : uint64_t{chipAddress};
}

ImageSpan programmedImageSpan(const ChipRecord& record, const FlashLayout& layout) {
    const uint64_t begin = imageOffsetOf(record.addressUnit, record.dataStartAddress);
    const uint64_t length = uint64_t{static_cast<uint32_t>(record.reportSize)} * layout.packetCount;
    return {begin, begin + length};
}

ImageSpan programmedImageSpanOfEveryRevision(uint32_t recordIndex) {
    if (recordIndex >= kChipRecords.size()) return {};
    const ChipRecord& record = kChipRecords[recordIndex];
    ImageSpan common{0, UINT64_MAX};
    bool any = false;
    // The device check runs only the revisions that have a layout and a sequence.
    for (std::size_t revision = 0; revision < record.sequenceByRevision.size(); ++revision) {
        const RevisionPlan plan = revisionPlan(record, static_cast<uint8_t>(revision));
        const SequenceChoice& choice = plan.sequences;
        if (plan.layout == nullptr || (choice.whenEqual == ProgrammingSequence::None &&
                                       choice.otherwise == ProgrammingSequence::None))
            continue;
        const ImageSpan span = programmedImageSpan(record, *plan.layout);
        common = {std::max(common.begin, span.begin), std::min(common.end, span.end)};
        any = true;
    }
    if (!any || common.end < common.begin) return {};
    return common;
}

uint8_t blankFillValue(uint32_t recordIndex) {
    return recordIndex < kChipRecords.size() ? kChipRecords[recordIndex].blankFill : uint8_t{0xFF};
}

}  // namespace kzisp
