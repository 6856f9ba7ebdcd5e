/*
 * decodeUtf8 reads one code point at a byte offset and reports how many bytes it took. For any
 * malformed byte it gives U+FFFD with length 1, so callers step one byte on and resynchronise at
 * the next. utf8ToUtf16Le, sanitizeUtf8, isValidUtf8 and utf8PrefixBytes all loop over it.
 * appendUtf8 and appendUnit do the encoding, and utf16LeToUtf8 pairs surrogates itself.
 */
#include "settings/utf16.h"

#include <cstdint>

namespace kzisp {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

struct Decoded {
    char32_t code;
    std::size_t length;  // bytes consumed; 1 for a malformed byte
};

uint8_t byteAt(std::string_view text, std::size_t i) {
    return static_cast<uint8_t>(text[i]);
}

// Minimum code point per sequence length, to refuse overlong forms.
constexpr char32_t kMinimum[5] = {0, 0, 0x80, 0x800, 0x10000};

Decoded decodeUtf8(std::string_view text, std::size_t at) {
    const uint8_t lead = byteAt(text, at);
    if (lead < 0x80) return {lead, 1};
    std::size_t length = 0;
    char32_t code = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return {kReplacement, 1};
    }
    // Checked before any continuation byte is read, so a sequence cut off at the end never reads
    // past the text; its lead byte alone becomes U+FFFD.
    if (text.size() - at < length) return {kReplacement, 1};
    for (std::size_t i = 1; i < length; ++i) {
        const uint8_t next = byteAt(text, at + i);
        if ((next & 0xC0) != 0x80) return {kReplacement, 1};
        code = (code << 6) | (next & 0x3Fu);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    if (code < kMinimum[length] || code > 0x10FFFF || surrogate) return {kReplacement, 1};
    return {code, length};
}

// Expects a code no greater than 0x10FFFF; every caller passes a decoded value, a paired surrogate
// or the replacement, all in range.
void appendUtf8(std::string& out, char32_t code) {
    auto put = [&out](uint32_t byte) { out.push_back(static_cast<char>(byte)); };
    if (code < 0x80) {
        put(code);
    } else if (code < 0x800) {
        put(0xC0 | (code >> 6));
        put(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        put(0xE0 | (code >> 12));
        put(0x80 | ((code >> 6) & 0x3F));
        put(0x80 | (code & 0x3F));
    } else {
        put(0xF0 | (code >> 18));
        put(0x80 | ((code >> 12) & 0x3F));
        put(0x80 | ((code >> 6) & 0x3F));
        put(0x80 | (code & 0x3F));
    }
}

// One 16-bit unit, low byte first; the unit must be below 0x10000.
void appendUnit(std::string& out, uint32_t unit) {
    out.push_back(static_cast<char>(unit & 0xFF));
    out.push_back(static_cast<char>(unit >> 8));
}

}  // namespace

std::string utf16LeToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    const std::size_t units = bytes.size() / 2;
    auto unitAt = [bytes](std::size_t i) -> char32_t {
        return static_cast<char32_t>(byteAt(bytes, 2 * i) | (byteAt(bytes, 2 * i + 1) << 8));
    };
    for (std::size_t i = 0; i < units; ++i) {
        const char32_t unit = unitAt(i);
        // A high surrogate joins the next unit only if that one is low: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600. Otherwise the high one alone becomes U+FFFD and the next
        // unit is read on its own.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
            const char32_t low = unitAt(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        const bool surrogate = unit >= 0xD800 && unit <= 0xDFFF;
        appendUtf8(out, surrogate ? kReplacement : unit);
    }
    // The odd last byte adds one U+FFFD after all the whole units.
    if (bytes.size() % 2 != 0) appendUtf8(out, kReplacement);
    return out;
}

std::string utf8ToUtf16Le(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (std::size_t at = 0; at < text.size();) {
        const Decoded d = decodeUtf8(text, at);
        at += d.length;
        if (d.code < 0x10000) {
            appendUnit(out, d.code);
        } else {
            // Worked example: U+1F600 gives v = 0xF600, a high unit of 0xD83D and a low unit of
            // 0xDE00. Malformed input decodes to U+FFFD, which is below 0x10000 and takes the
            // single-unit branch.
            const char32_t v = d.code - 0x10000;
            appendUnit(out, 0xD800 + (v >> 10));
            appendUnit(out, 0xDC00 + (v & 0x3FF));
        }
    }
    return out;
}

std::string sanitizeUtf8(std::string_view text) {
    // Valid input is copied whole without rebuilding it.
    if (isValidUtf8(text)) return std::string(text);
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t at = 0; at < text.size();) {
        const Decoded d = decodeUtf8(text, at);
        // A real U+FFFD in the text (EF BF BD) decodes with length 3 and is copied as it is; only
        // the length-1 marker stands for a bad byte.
        if (d.code == kReplacement && d.length == 1) {
            appendUtf8(out, kReplacement);
        } else {
            out.append(text.substr(at, d.length));
        }
        at += d.length;
    }
    return out;
}

bool isValidUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const Decoded d = decodeUtf8(text, at);
        if (d.code == kReplacement && d.length == 1) return false;
        at += d.length;
    }
    return true;
}

// Each malformed byte counts as one character, and the result stops at text.size() when the text
// has fewer characters; "é1" with 1 gives 2.
std::size_t utf8PrefixBytes(std::string_view text, std::size_t characters) {
    std::size_t at = 0;
    for (std::size_t n = 0; n < characters && at < text.size(); ++n) {
        at += decodeUtf8(text, at).length;
    }
    return at;
}

}  // namespace kzisp
