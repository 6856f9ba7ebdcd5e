#include "settings/ini_lines.h"

#include "settings/utf16.h"

namespace kzisp {

namespace {

constexpr std::string_view kUtf16Bom = "\xFF\xFE";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

void classify(IniLine& line, std::string_view decoded) {
    const std::string_view text = trimProfileSpace(decoded);
    if (text.empty()) {
        line.kind = IniLineKind::Blank;
    } else if (text.front() == ';') {
        line.kind = IniLineKind::Comment;
    } else if (text.front() == '[') {
        // A header without its closing bracket still names the section with what follows.
        const std::size_t close = text.find(']');
        line.kind = IniLineKind::Section;
        line.name = std::string(trimProfileSpace(
            text.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1)));
    } else if (const std::size_t eq = text.find('='); eq != std::string_view::npos && eq > 0) {
        line.kind = IniLineKind::Key;
        line.name = std::string(trimProfileSpace(text.substr(0, eq)));
        // Quotes stay: the reader drops them as it copies, where its buffer size matters.
        line.value = std::string(trimProfileSpace(text.substr(eq + 1)));
        if (line.name.empty()) line.kind = IniLineKind::Other;
    } else {
        line.kind = IniLineKind::Other;
    }
}

// Line ends are found on code units: a 0x0A byte inside a UTF-16 character is no line end.
struct Unit {
    std::size_t size;
    bool isLf(std::string_view b, std::size_t at) const {
        return b[at] == '\n' && (size == 1 || b[at + 1] == '\0');
    }
    bool isCr(std::string_view b, std::size_t at) const {
        return b[at] == '\r' && (size == 1 || b[at + 1] == '\0');
    }
};

std::string decode(std::string_view raw, IniEncoding encoding) {
    return encoding == IniEncoding::Utf16Le ? utf16LeToUtf8(raw) : sanitizeUtf8(raw);
}

}  // namespace

bool isProfileSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r') || c == '\x1A';
}

std::string_view trimProfileSpace(std::string_view s) {
    std::size_t first = 0;
    std::size_t last = s.size();
    while (first < last && isProfileSpace(s[first])) ++first;
    while (last > first && isProfileSpace(s[last - 1])) --last;
    return s.substr(first, last - first);
}

bool sameProfileName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

IniText splitIniText(std::string_view bytes) {
    IniText out;
    if (bytes.starts_with(kUtf16Bom)) {
        out.encoding = IniEncoding::Utf16Le;
        out.bodyStart = kUtf16Bom.size();
    } else if (bytes.starts_with(kUtf8Bom)) {
        out.bodyStart = kUtf8Bom.size();
    }
    const Unit unit{out.encoding == IniEncoding::Utf16Le ? 2u : 1u};
    bool styleSeen = false;
    std::size_t begin = out.bodyStart;
    while (begin < bytes.size()) {
        std::size_t at = begin;
        while (at + unit.size <= bytes.size() && !unit.isLf(bytes, at)) at += unit.size;
        IniLine line;
        line.begin = begin;
        if (at + unit.size > bytes.size()) {  // last line, no line end (maybe an odd byte)
            // A CR left at the very end is half a line end, never part of a value: a write
            // that completes the line end must not change what the line reads as.
            const bool cr = at > begin && at == bytes.size() && unit.isCr(bytes, at - unit.size);
            line.end = cr ? at - unit.size : bytes.size();
            line.next = bytes.size();
            out.lastLineEnded = false;
        } else {
            const bool cr = at > begin && unit.isCr(bytes, at - unit.size);
            line.end = cr ? at - unit.size : at;
            line.next = at + unit.size;
            if (!styleSeen) out.crlf = cr;
            styleSeen = true;
        }
        classify(line, decode(bytes.substr(line.begin, line.end - line.begin), out.encoding));
        out.lines.push_back(std::move(line));
        begin = out.lines.back().next;
    }
    return out;
}

}  // namespace kzisp
