// The line structure of an INI file, shared by the reader and the writer: where each line's
// bytes lie in the raw file (so a write can keep every other line byte for byte) and what
// the line says once decoded.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "settings/ini_file.h"

namespace kzisp {

enum class IniLineKind { Blank, Comment, Section, Key, Other };

struct IniLine {
    std::size_t begin = 0;  // first byte of the content in the raw file
    std::size_t end = 0;    // end of the content, before CR LF or LF
    std::size_t next = 0;   // first byte after the line end
    IniLineKind kind = IniLineKind::Blank;
    std::string name;   // section or key name, trimmed, UTF-8
    std::string value;  // key value, trimmed, UTF-8, quotes kept, not yet cut
};

struct IniText {
    IniEncoding encoding = IniEncoding::Utf8;
    std::size_t bodyStart = 0;  // bytes of the byte-order mark
    bool crlf = true;           // line-end style for lines the writer adds
    bool lastLineEnded = true;  // whether the file ends with a line end
    std::vector<IniLine> lines;
};

IniText splitIniText(std::string_view bytes);

// ASCII case-insensitive comparison, as profile names are compared.
bool sameProfileName(std::string_view a, std::string_view b);

// What the profile reader strips around names and values: space, tab to carriage return,
// and the old end-of-file mark 0x1A. A no-break space or any other Unicode space stays.
bool isProfileSpace(char c);
std::string_view trimProfileSpace(std::string_view s);

}  // namespace kzisp
