// Little-endian reads and writes of 16- and 32-bit fields in byte buffers, the one way
// every fixed byte layout of this program is built and read.
//
// Bounds are the caller's duty: `at` through the last byte of the field must lie inside
// `bytes`. Callers that take untrusted input check its length first (or wrap these with
// their own tolerance for short input).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kzisp {

inline void storeLe16(std::span<uint8_t> bytes, std::size_t at, uint16_t value) {
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

inline void storeLe32(std::span<uint8_t> bytes, std::size_t at, uint32_t value) {
    storeLe16(bytes, at, static_cast<uint16_t>(value));
    storeLe16(bytes, at + 2, static_cast<uint16_t>(value >> 16));
}

inline uint16_t loadLe16(std::span<const uint8_t> bytes, std::size_t at) {
    return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

inline uint32_t loadLe32(std::span<const uint8_t> bytes, std::size_t at) {
    return loadLe16(bytes, at) | (uint32_t{loadLe16(bytes, at + 2)} << 16);
}

}  // namespace kzisp
