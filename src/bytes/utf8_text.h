// Counting the characters of UTF-8 text, where a length limit means characters to the
// person typing, not bytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace kzisp {

// Code points: every byte but the continuation bytes (10xxxxxx) starts one.
inline std::size_t utf8CharacterCount(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

}  // namespace kzisp
