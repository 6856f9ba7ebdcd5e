// The ISP password as the user types it (8 decimal digits) and as the boot loader takes
// it (4 bytes of packed BCD, first digit in the high nibble of the first byte).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kzisp {

enum class PasswordError { None, Empty, TooShort, NotDigits };

inline constexpr std::string_view kWrongPasswordFormatMessage = "Wrong Password Format!!";

// Checks that the text is 8 characters (UTF-8 code points, not bytes), all of them decimal
// digits, and packs them; `bcd` is written only on success. TooShort stands for every
// length but 8: its message asks for 8 characters.
PasswordError packPasswordBcd(std::string_view text, std::array<uint8_t, 4>& bcd);

// The message box text of a refusal ("Password should be entered!!", ...); empty for None.
std::string_view passwordErrorMessage(PasswordError error);

}  // namespace kzisp
