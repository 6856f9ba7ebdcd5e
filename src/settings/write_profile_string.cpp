#include <cstdint>
#include <span>

#include "files/atomic_file.h"
#include "files/path_text.h"
#include "settings/ini_file.h"
#include "settings/ini_lines.h"
#include "settings/profile_bytes.h"
#include "settings/utf16.h"

namespace kzisp {

namespace {

// A line break or NUL would split the line or cut the text short when read back.
bool validText(std::string_view section, std::string_view key, std::string_view value,
               std::string& error) {
    for (const std::string_view text : {section, key, value}) {
        if (text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
            error = "a profile name or value contains a line break or NUL";
            return false;
        }
        if (!isValidUtf8(text)) {
            error = "a profile name or value is not valid UTF-8 text";
            return false;
        }
    }
    return true;
}

bool validNames(std::string_view section, std::string_view key, std::string& error) {
    if (section.find(']') != std::string_view::npos) {
        error = "the section name contains ']'";
        return false;
    }
    if (key.empty() || key.find('=') != std::string_view::npos || key[0] == ';' || key[0] == '[') {
        error = "the key name is empty or would not read back as a key";
        return false;
    }
    return true;
}

// Outer spaces or an outer pair of quotes (single or double) would be dropped by the
// reader; quoting keeps them.
std::string keyLine(std::string_view key, std::string_view value) {
    const bool quotedPair = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                            value.back() == value.front();
    const bool quote = !value.empty() && (isProfileSpace(value.front()) ||
                                          isProfileSpace(value.back()) || quotedPair);
    std::string line(key);
    line += '=';
    if (quote) line += '"';
    line += value;
    if (quote) line += '"';
    return line;
}

struct Splice {
    std::size_t at;
    std::size_t until;  // bytes [at, until) are replaced
    std::string text;
};

class ProfileEdit {
  public:
    ProfileEdit(std::string_view bytes, const IniText& text) : bytes_(bytes), text_(text) {}

    std::string encode(std::string_view utf8) const {
        return text_.encoding == IniEncoding::Utf16Le ? utf8ToUtf16Le(utf8) : std::string(utf8);
    }
    std::string eol() const { return encode(text_.crlf ? "\r\n" : "\n"); }

    Splice plan(std::string_view section, std::string_view key, std::string_view value) const {
        const std::vector<IniLine>& lines = text_.lines;
        const std::string line = encode(keyLine(key, value));
        std::size_t s = 0;
        while (s < lines.size() && !isSection(lines[s], section)) ++s;
        if (s == lines.size()) return appendSection(section, line);
        std::size_t last = s;  // the section's last key or other content line
        for (std::size_t i = s + 1; i < lines.size(); ++i) {
            if (lines[i].kind == IniLineKind::Section) break;
            if (lines[i].kind == IniLineKind::Key && sameProfileName(lines[i].name, key)) {
                return {lines[i].begin, lines[i].end, line};
            }
            if (lines[i].kind == IniLineKind::Key || lines[i].kind == IniLineKind::Other) last = i;
        }
        const IniLine& after = lines[last];
        const std::string lead = last + 1 == lines.size() ? completion() : std::string();
        return {after.next, after.next, lead + line + eol()};
    }

  private:
    static bool isSection(const IniLine& line, std::string_view name) {
        return line.kind == IniLineKind::Section && sameProfileName(line.name, name);
    }

    Splice appendSection(std::string_view section, const std::string& line) const {
        std::string text = completion();
        text += encode("[" + std::string(section) + "]") + eol() + line + eol();
        return {bytes_.size(), bytes_.size(), text};
    }

    // What ends the file's last line before a line is added after it: nothing when it has
    // its line end; an LF after the CR it stops at, so the pair is read as its line end and
    // its content stays as it was; otherwise a whole line end.
    std::string completion() const {
        if (text_.lastLineEnded || text_.lines.empty()) return {};
        const IniLine& last = text_.lines.back();
        return last.end < last.next ? encode("\n") : eol();
    }

    std::string_view bytes_;
    const IniText& text_;
};

}  // namespace

bool writeProfileString(const std::filesystem::path& path, std::string_view section,
                        std::string_view key, std::string_view value, std::string& error) {
    // Line breaks are looked for before trimming, which would drop them from the ends.
    if (!validText(section, key, value, error)) return false;
    section = trimProfileSpace(section);
    key = trimProfileSpace(key);
    if (!validNames(section, key, error)) return false;
    std::string bytes;
    const ProfileRead read = readProfileFile(path, bytes);
    if (read == ProfileRead::Unreadable || read == ProfileRead::TooLarge) {
        error = "cannot read " + utf8Of(path) +
                (read == ProfileRead::TooLarge ? ": too large for a profile file" : "");
        return false;
    }
    const IniText text = splitIniText(bytes);
    // An odd byte count means a damaged UTF-16 file; adding to it would shift every
    // character after the splice, so it is left as it is.
    if (text.encoding == IniEncoding::Utf16Le && (bytes.size() - text.bodyStart) % 2 != 0) {
        error = "cannot write " + utf8Of(path) + ": the UTF-16 text is damaged (odd length)";
        return false;
    }
    const ProfileEdit edit(bytes, text);
    const Splice splice = edit.plan(section, key, value);
    std::string out = bytes.substr(0, splice.at) + splice.text + bytes.substr(splice.until);
    const auto* data = reinterpret_cast<const uint8_t*>(out.data());
    return writeFileAtomically(path, std::span<const uint8_t>(data, out.size()), error);
}

}  // namespace kzisp
