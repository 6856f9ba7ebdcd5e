#include "settings/ini_file.h"

#include <limits>

#include "settings/ini_lines.h"
#include "settings/profile_bytes.h"
#include "settings/utf16.h"

namespace kzisp {

namespace {

// Overflowing numbers stop at the int32 limits instead of wrapping into a wrong sign.
int32_t leadingDecimal(std::string_view text) {
    std::size_t at = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) at = 1;
    int64_t value = 0;
    constexpr int64_t kCap = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        value = value * 10 + (text[at] - '0');
        if (value > kCap) value = kCap;
    }
    if (negative) return static_cast<int32_t>(-value);
    return static_cast<int32_t>(value == kCap ? kCap - 1 : value);
}

int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

}  // namespace

IniFile IniFile::load(const std::filesystem::path& path) {
    std::string bytes;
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
            for (const std::string& seen : file.sections_) {
                if (sameProfileName(seen, line.name)) reading = false;
            }
            if (reading) file.sections_.push_back(line.name);
            current = line.name;
        } else if (line.kind == IniLineKind::Key && reading) {
            const std::size_t cut = utf8PrefixBytes(line.value, kProfileValueLimit);
            file.entries_.push_back({current, line.name, line.value.substr(0, cut)});
        }
    }
    return file;
}

const IniFile::Entry* IniFile::find(std::string_view section, std::string_view key) const {
    for (const Entry& entry : entries_) {
        if (sameProfileName(entry.section, section) && sameProfileName(entry.key, key)) {
            return &entry;
        }
    }
    return nullptr;
}

std::string IniFile::readString(std::string_view section, std::string_view key) const {
    const Entry* entry = find(section, key);
    return entry ? entry->value : std::string{};
}

int32_t IniFile::readInt(std::string_view section, std::string_view key) const {
    const Entry* entry = find(section, key);
    return entry ? leadingDecimal(entry->value) : 0;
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
        if (sameProfileName(entry.section, section) && find(section, entry.key) == &entry) {
            out.push_back(entry.key);
        }
    }
    return out;
}

std::optional<int64_t> parseNumberText(std::string_view text) {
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
    if (text.empty()) return std::nullopt;
    // Accumulate negatively so that INT64_MIN itself is representable.
    int64_t value = 0;
    for (const char c : text) {
        const int digit = digitValue(c);
        if (digit >= base) return std::nullopt;
        if (value < (std::numeric_limits<int64_t>::min() + digit) / base) return std::nullopt;
        value = value * base - digit;
    }
    if (!negative) {
        if (value == std::numeric_limits<int64_t>::min()) return std::nullopt;
        value = -value;
    }
    return value;
}

}  // namespace kzisp
