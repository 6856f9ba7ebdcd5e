// What the updater assumes and what a device answers to when nothing says otherwise: the
// vendor ID of every boot loader, the IDs application firmware answers as unless a package
// or the user names others, and the ISP password chips leave the factory with. Every other
// place takes these values from here.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "bytes/packed_bcd.h"

namespace kzisp {

inline constexpr uint16_t kVendorId = 0x5E1B;
inline constexpr uint16_t kDefaultProductId = 0x4537;
inline constexpr std::string_view kDefaultPassword = "53190724";

namespace device_defaults_detail {

constexpr std::array<char, 4> hexDigits(uint16_t value) {
    constexpr std::string_view digits = "0123456789ABCDEF";
    return {digits[value >> 12 & 0xF], digits[value >> 8 & 0xF], digits[value >> 4 & 0xF],
            digits[value & 0xF]};
}

inline constexpr std::array<char, 4> kVidDigits = hexDigits(kVendorId);
inline constexpr std::array<char, 4> kPidDigits = hexDigits(kDefaultProductId);

}  // namespace device_defaults_detail

// The IDs as they are typed and shown: "5E1B", "4537".
inline constexpr std::string_view kDefaultVidText{device_defaults_detail::kVidDigits.data(),
                                                  device_defaults_detail::kVidDigits.size()};
inline constexpr std::string_view kDefaultPidText{device_defaults_detail::kPidDigits.data(),
                                                  device_defaults_detail::kPidDigits.size()};
// The password as the boot loader takes it: 53 19 07 24.
inline constexpr std::array<uint8_t, 4> kDefaultPasswordBcd =
    packBcdDigits(kDefaultPassword).value();

}  // namespace kzisp
