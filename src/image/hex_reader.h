// Intel HEX files for the family-1 and family-2 chips.
//
// The whole image is first filled with the chip's blank value (BlankFillValue), then every
// data record is copied in. The line ":020000041FFFDC" and the line after it are skipped;
// end-of-file and start-address records are passed over, so data after an end-of-file
// record still loads; checksums are not enforced. A 0x1A byte (the DOS end of file) ends
// the text. Extended linear (04) and extended
// segment (02) address records count where the full address of a data record lies inside
// the image; where it lies beyond (a flash base such as 0x08000000) the record's 16-bit
// address is used, as for files that carry no such records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

#include "image/firmware_image.h"
#include "image/image_load_result.h"

namespace kzisp {

// Far beyond any HEX file of a 262,144-byte image, even one written a byte per record.
inline constexpr std::size_t kMaxHexFileSize = 64u * 1024 * 1024;

// Loaded when at least one data byte was copied. A malformed line refuses the whole file
// (the reason names its line number) and leaves the image blank rather than half-loaded.
// Warnings name records that overwrite bytes an earlier record wrote and records whose
// checksum is wrong.
ImageLoadResult readHexFile(std::span<const uint8_t> file, uint32_t recordIndex,
                            FirmwareImage& image);

// Fills the image before opening the file, so an unreadable file leaves it blank.
ImageLoadResult readHexFile(const std::filesystem::path& path, uint32_t recordIndex,
                            FirmwareImage& image);

}  // namespace kzisp
