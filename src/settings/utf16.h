// Conversions between the UTF-8 text the program holds and the UTF-16LE bytes of the files
// that store it that way. Input is untrusted: anything that is not a well-formed character
// becomes U+FFFD rather than an error, so every byte sequence converts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kzisp {

// UTF-16LE bytes to UTF-8; an odd last byte and unpaired surrogates become U+FFFD.
std::string utf16LeToUtf8(std::string_view bytes);
// UTF-8 to UTF-16LE bytes; malformed sequences become U+FFFD.
std::string utf8ToUtf16Le(std::string_view text);
// The same text with every malformed UTF-8 sequence replaced by U+FFFD.
std::string sanitizeUtf8(std::string_view text);
bool isValidUtf8(std::string_view text);
// Bytes taken by the first `characters` code points of well-formed UTF-8 `text`.
std::size_t utf8PrefixBytes(std::string_view text, std::size_t characters);

}  // namespace kzisp
