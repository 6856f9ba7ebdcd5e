// Private-profile (INI) files as the settings, special-device and rolling-code code reads
// and writes them: UTF-16LE files with a byte-order mark (UISettings.ini) and 8-bit files
// (taken as UTF-8, as a user's rolling-code file may be), section and key names compared
// without regard to case, a missing text key read as "" and a missing number key as 0,
// values unquoted and cut as the platform's profile reader does. Text in and out of this
// module is UTF-8.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kzisp {

inline constexpr std::size_t kProfileValueLimit = 259;  // characters a read keeps

enum class IniEncoding { Utf16Le, Utf8 };

// A parsed snapshot of one INI file. Reading never fails: a missing or unreadable file
// reads as empty, as the platform's profile reader treats it.
class IniFile {
  public:
    IniFile() = default;

    static IniFile load(const std::filesystem::path& path);
    static IniFile parse(std::string_view bytes);  // encoding detected from the BOM

    bool exists() const { return exists_; }
    IniEncoding encoding() const { return encoding_; }

    // The value of `key` in `section` (first match, names without regard to case) as the
    // profile text reader gives it back: one pair of matching quotes dropped, cut to 259
    // characters; "" when absent.
    std::string readString(std::string_view section, std::string_view key) const;
    // The value as the profile number reader takes it (profileInteger); 0 when absent.
    int32_t readInt(std::string_view section, std::string_view key) const;
    // readInt's number, or nullopt when the key holds text without a digit to read (an
    // absent or empty value reads as 0).
    std::optional<int32_t> readIntIfNumber(std::string_view section, std::string_view key) const;
    // Whether the key is present at all (check-settings marks absent keys).
    bool hasKey(std::string_view section, std::string_view key) const;
    std::vector<std::string> sections() const;
    std::vector<std::string> keys(std::string_view section) const;

  private:
    struct Entry {
        std::string section;
        std::string key;
        std::string value;
    };
    const Entry* find(std::string_view section, std::string_view key) const;

    bool exists_ = false;
    IniEncoding encoding_ = IniEncoding::Utf8;
    std::vector<Entry> entries_;
    std::vector<std::string> sections_;
};

// Stored value text as the profile reader copies it into a buffer of `bufferUnits` UTF-16
// code units: when it starts and ends with the same quote, single or double, that pair is
// dropped; at most bufferUnits - 1 units are kept. As on the platform, the closing quote is
// dropped by removing the last unit kept, so a quoted value of exactly `bufferUnits` units
// inside its quotes loses its last character as well.
std::string profileCopy(std::string_view stored, std::size_t bufferUnits);

// The profile number reader's conversion of the text it copied (29 characters at most):
// control characters and spaces skipped, one sign, then "0x" hexadecimal, "0o" octal, "0b"
// binary (lower-case prefixes only) or decimal digits, up to the first character that is
// none; the value wraps modulo 2^32. nullopt when no digit was read, which the profile
// reader returns as 0.
std::optional<int32_t> profileInteger(std::string_view text);

// A number at the start of a text, as the platform's text-to-number conversion with
// hexadecimal support reads it: spaces, tabs and line feeds skipped, one sign, then
// hexadecimal digits after "0x" or "0X" (the sign is then ignored) or decimal digits, up to
// the first character that is none; the value wraps modulo 2^32. nullopt when no digit
// follows. For text keys that hold a number (CurVersion).
std::optional<int32_t> leadingNumber(std::string_view text);

// Text that is a number and nothing else: hexadecimal after a "0x" prefix, decimal
// otherwise (optional sign); nullopt when it is not a number. For the keys whose form
// allows "0x".
std::optional<int64_t> parseNumberText(std::string_view text);

// Writes `key`=`value` into `section` of the file at `path`, keeping every other line, the
// file's encoding and its line ends; creates the file (8-bit, CRLF), the section or the
// key when missing. The file is replaced atomically: a crash leaves the old or the new
// file, never half of one. False with a readable reason when it cannot be written.
bool writeProfileString(const std::filesystem::path& path, std::string_view section,
                        std::string_view key, std::string_view value, std::string& error);

}  // namespace kzisp
