#include "engine/password_bcd.h"

#include "bytes/utf8_text.h"

namespace kzisp {

PasswordError packPasswordBcd(std::string_view text, std::array<uint8_t, 4>& bcd) {
    if (text.empty()) return PasswordError::Empty;
    // Any other length is refused, a longer one too: dropping its tail would give the
    // device a password the user never typed.
    if (utf8CharacterCount(text) != 8) return PasswordError::TooShort;
    std::array<uint8_t, 4> packed{};
    for (std::size_t i = 0; i < 8; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return PasswordError::NotDigits;
        const auto digit = static_cast<uint8_t>(c - '0');
        packed[i / 2] = static_cast<uint8_t>(packed[i / 2] | (i % 2 == 0 ? digit << 4 : digit));
    }
    bcd = packed;
    return PasswordError::None;
}

std::string_view passwordErrorMessage(PasswordError error) {
    switch (error) {
        case PasswordError::Empty:
            return "Password should be entered!!";
        case PasswordError::TooShort:
            return "Password should be 8 characters!!";
        case PasswordError::NotDigits:
            return "Only 0 ~ 9 can be filled!!";
        case PasswordError::None:
            break;
    }
    return {};
}

}  // namespace kzisp
