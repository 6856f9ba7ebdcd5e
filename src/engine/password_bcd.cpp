#include "engine/password_bcd.h"

#include "bytes/packed_bcd.h"
#include "bytes/utf8_text.h"

namespace kzisp {

PasswordError packPasswordBcd(std::string_view text, std::array<uint8_t, 4>& bcd) {
    if (text.empty()) return PasswordError::Empty;
    // Any other length is refused, a longer one too: dropping its tail would give the
    // device a password the user never typed.
    if (utf8CharacterCount(text) != 8) return PasswordError::TooShort;
    // Eight characters in more than eight bytes hold one that is no digit.
    const std::optional<std::array<uint8_t, 4>> packed = packBcdDigits(text);
    if (!packed) return PasswordError::NotDigits;
    bcd = *packed;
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
