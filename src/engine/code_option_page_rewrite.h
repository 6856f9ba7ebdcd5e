// The merges of the code-option page rewrites: how the chip's old code-option page tail
// and the image's code option combine into what is written back.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace kzisp {

struct ChipRecord;

// The last 16 bytes of the code-option page: 8 bytes before the code option, then the
// 8-byte code option (its byte 6, tail byte 14, holds the security bits).
inline constexpr std::size_t kCodeOptionTailSize = 16;
using CodeOptionTail = std::array<uint8_t, kCodeOptionTailSize>;

// From the template: the tail written back from the chip's tail and the image's 8 code option
// bytes, as the record's template page rewrite merges them. False (tail untouched) for a
// record without one.
bool mergePageTail(const ChipRecord& record, const CodeOptionTail& chip,
                   std::span<const uint8_t, 8> imageCodeOption, CodeOptionTail& tail);

// From the image: merges the chip's tail into the image's own tail in place; the image keeps
// its last two bytes and bits 2..7 of byte 11.
void mergeImageTail(const CodeOptionTail& chip, std::span<uint8_t, kCodeOptionTailSize> image);

}  // namespace kzisp
