/*
 * Reads INI profile text and answers lookups the way a profile reader's defaults do. parse() keeps
 * the entries of the first section of each name, in file order, and find() takes the first entry
 * whose section and key match by sameProfileName. Values are shaped by profileCopy before they are
 * returned or converted. profileInteger, leadingNumber and parseNumberText are separate number
 * readers: the first two stop at the first non-digit and wrap modulo 2^32, while the third rejects
 * trailing text and anything outside int64.
 */
#include "settings/ini_file.h"

#include <algorithm>
#include <limits>

#include "bytes/hex_text.h"
#include "settings/ini_lines.h"
#include "settings/profile_bytes.h"
#include "settings/utf16.h"

namespace kzisp {

namespace {

// The number reader copies the value into a buffer of 30 units before converting it.
constexpr std::size_t kNumberBufferUnits = 30;

// A digit's value, 99 for anything that is a digit in no base these readers take (2 to 16).
int digitValue(char c) {
    // A negative result from hexDigitValue becomes 99, which is at least every base, so the
    // callers' digit >= base test stops on it.
    const int value = hexDigitValue(c);
    return value < 0 ? 99 : value;
}

// Digits of `base` from `at` on, wrapping modulo 2^32; nullopt when there is none.
std::optional<uint32_t> wrappingDigits(std::string_view text, std::size_t at, uint32_t base) {
    uint32_t value = 0;
    const std::size_t first = at;
    for (; at < text.size(); ++at) {
        const int digit = digitValue(text[at]);
        // The first digit not below the base ends the number and the rest is ignored: "12z" reads
        // 12, and "19" in base 8 reads 1.
        if (digit >= static_cast<int>(base)) break;
        // Unsigned arithmetic wraps silently: in base 10, "4294967296" gives 0.
        value = value * base + static_cast<uint32_t>(digit);
    }
    if (at == first) return std::nullopt;
    return value;
}

}  // namespace

IniFile IniFile::load(const std::filesystem::path& path) {
    std::string bytes;
    // An unreadable file gives a default IniFile with no entries; only a file that was read is
    // marked as existing.
    if (!readProfileBytes(path, bytes)) return IniFile{};
    IniFile file = parse(bytes);
    file.exists_ = true;
    return file;
}

IniFile IniFile::parse(std::string_view bytes) {
    IniFile file;
    const IniText text = splitIniText(bytes);
    file.encoding_ = text.encoding;
    // Only the first section of a name is read, the one a write would change.
    bool reading = false;
    std::string current;
    for (const IniLine& line : text.lines) {
        if (line.kind == IniLineKind::Section) {
            reading = true;
            // A repeated section name turns reading off, so its keys are dropped until the next
            // new section; only the first block of each name is kept.
            for (const std::string& seen : file.sections_) {
                if (sameProfileName(seen, line.name)) reading = false;
            }
            if (reading) file.sections_.push_back(line.name);
            current = line.name;
        } else if (line.kind == IniLineKind::Key && reading) {
            file.entries_.push_back({current, line.name, line.value});
        }
    }
    return file;
}

const IniFile::Entry* IniFile::find(std::string_view section, std::string_view key) const {
    // Linear search in file order, so a key repeated within a section reads as its first value.
    for (const Entry& entry : entries_) {
        if (sameProfileName(entry.section, section) && sameProfileName(entry.key, key)) {
            return &entry;
        }
    }
    return nullptr;
}

std::string IniFile::readString(std::string_view section, std::string_view key) const {
    const Entry* entry = find(section, key);
    // The buffer is kProfileValueLimit + 1 units, so at most kProfileValueLimit units come back;
    // an absent key gives an empty string.
    return entry ? profileCopy(entry->value, kProfileValueLimit + 1) : std::string{};
}

int32_t IniFile::readInt(std::string_view section, std::string_view key) const {
    return readIntIfNumber(section, key).value_or(0);
}

std::optional<int32_t> IniFile::readIntIfNumber(std::string_view section,
                                                std::string_view key) const {
    const Entry* entry = find(section, key);
    // An absent key yields 0, not nullopt, so nullopt only ever means a present value with no
    // digits.
    if (entry == nullptr) return 0;
    // Only the first 29 units reach the number reader, so any digits past them are ignored.
    const std::string copied = profileCopy(entry->value, kNumberBufferUnits);
    if (copied.empty()) return 0;  // the reader's default, as for an absent key
    return profileInteger(copied);
}

bool IniFile::hasKey(std::string_view section, std::string_view key) const {
    return find(section, key) != nullptr;
}

std::vector<std::string> IniFile::sections() const {
    return sections_;
}

std::vector<std::string> IniFile::keys(std::string_view section) const {
    std::vector<std::string> out;
    for (const Entry& entry : entries_) {
        // Comparing find's result with this entry keeps only the first entry of each key, so a
        // repeated key is listed once.
        if (sameProfileName(entry.section, section) && find(section, entry.key) == &entry) {
            out.push_back(entry.key);
        }
    }
    return out;
}

std::string profileCopy(std::string_view stored, std::size_t bufferUnits) {
    if (bufferUnits == 0) return {};
    // A quoted value is one of at least two bytes with a matching ' or " at both ends. Only the
    // opening quote is removed here; the kept count below cuts the closing one.
    const bool quoted = stored.size() >= 2 && (stored.front() == '"' || stored.front() == '\'') &&
                        stored.back() == stored.front();
    if (quoted) stored.remove_prefix(1);
    // A value longer than the buffer needs no exact length: one unit past it tells.
    const std::string utf16 =
        utf8ToUtf16Le(stored.substr(0, utf8PrefixBytes(stored, bufferUnits + 1)));
    const std::size_t rest = utf16.size() / 2;
    // One unit is always held back, so a 30-unit buffer returns at most 29 units.
    std::size_t kept = std::min(rest, bufferUnits - 1);
    // The closing quote is dropped only when the whole value fitted: "abc" in quotes with 30 units
    // leaves abc" with rest 4, so kept goes from 4 to 3 and gives abc.
    if (quoted && rest <= bufferUnits && kept > 0) --kept;
    return utf16LeToUtf8(std::string_view(utf16).substr(0, 2 * kept));
}

std::optional<int32_t> profileInteger(std::string_view text) {
    std::size_t at = 0;
    // Every control character counts as space here, not only the ones trimmed at reading.
    while (at < text.size() && static_cast<uint8_t>(text[at]) <= ' ') ++at;
    const bool negative = at < text.size() && text[at] == '-';
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
    uint32_t base = 10;
    // A base prefix needs two characters left and is lower case only: "0x1F" reads 31, while
    // "0X1F" reads 0 in base 10, stopping at the X.
    if (text.size() - at >= 2 && text[at] == '0') {
        const char prefix = text[at + 1];
        base = prefix == 'x' ? 16 : prefix == 'o' ? 8 : prefix == 'b' ? 2 : 10;
        // After a prefix at least one digit must follow, so "0x" alone gives nullopt.
        if (base != 10) at += 2;
    }
    const std::optional<uint32_t> value = wrappingDigits(text, at, base);
    if (!value) return std::nullopt;
    // Negation is taken modulo 2^32 before the cast: "-5" becomes -5, and "4294967295" reads as
    // -1.
    return static_cast<int32_t>(negative ? 0u - *value : *value);
}

std::optional<int32_t> leadingNumber(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n')) ++at;
    const bool negative = at < text.size() && text[at] == '-';
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
    if (text.size() - at >= 2 && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X')) {
        const std::optional<uint32_t> value = wrappingDigits(text, at + 2, 16);
        if (!value) return std::nullopt;
        return static_cast<int32_t>(*value);
    }
    const std::optional<uint32_t> value = wrappingDigits(text, at, 10);
    if (!value) return std::nullopt;
    return static_cast<int32_t>(negative ? 0u - *value : *value);
}

std::optional<int64_t> parseNumberText(std::string_view text) {
    // Only spaces and tabs are trimmed, from both ends; empty or blank text is no number.
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return std::nullopt;
    text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    const bool negative = text[0] == '-';
    if (text[0] == '-' || text[0] == '+') text.remove_prefix(1);
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    // A lone sign leaves nothing and is rejected; "0x" is too short to count as a prefix and fails
    // at the x.
    if (text.empty()) return std::nullopt;
    // Accumulate negatively so that INT64_MIN itself is representable.
    int64_t value = 0;
    for (const char c : text) {
        const int digit = digitValue(c);
        if (digit >= base) return std::nullopt;
        // Checks before each step that value * base - digit stays at or above INT64_MIN.
        // "9223372036854775808" therefore fits only as a negative number.
        if (value < (std::numeric_limits<int64_t>::min() + digit) / base) return std::nullopt;
        value = value * base - digit;
    }
    if (!negative) {
        // A positive text that reaches INT64_MIN has no positive counterpart and is rejected;
        // every other value is negated back.
        if (value == std::numeric_limits<int64_t>::min()) return std::nullopt;
        value = -value;
    }
    return value;
}

}  // namespace kzisp
