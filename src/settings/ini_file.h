// Private-profile (INI) files as the settings, special-device and rolling-code code reads
// and writes them: UTF-16LE files with a byte-order mark (UISettings.ini) and 8-bit files
// (taken as UTF-8, as a user's rolling-code file may be), section and key names compared
// without regard to case, a missing text key read as "" and a missing number key as 0,
// values cut to 259 characters. Text in and out of this module is UTF-8.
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

    // The value of `key` in `section` (first match, names without regard to case), cut to
    // 259 characters; "" when absent.
    std::string readString(std::string_view section, std::string_view key) const;
    // The value as a decimal integer, as the profile number reader takes it: optional sign
    // and leading digits, 0 when absent or not a number.
    int32_t readInt(std::string_view section, std::string_view key) const;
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

// Text holding a number: hexadecimal after a "0x" prefix, decimal otherwise (optional
// sign); nullopt when it is not a number. For the keys whose form allows "0x".
std::optional<int64_t> parseNumberText(std::string_view text);

// Writes `key`=`value` into `section` of the file at `path`, keeping every other line, the
// file's encoding and its line ends; creates the file (8-bit, CRLF), the section or the
// key when missing. The file is replaced atomically: a crash leaves the old or the new
// file, never half of one. False with a readable reason when it cannot be written.
bool writeProfileString(const std::filesystem::path& path, std::string_view section,
                        std::string_view key, std::string_view value, std::string& error);

}  // namespace kzisp
