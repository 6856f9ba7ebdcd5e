/*
 * Finds a name inside a folder without regard to ASCII case, trying the exact spelling first and
 * otherwise scanning the folder for entries equal under case folding. One such entry gives its
 * path, several give a sorted list of their spellings and no path. lookupPathNoCase feeds each
 * part of a relative path through that lookup in turn. Filesystem errors go into an error_code, so
 * an unreadable folder simply yields no match.
 */
#include "settings/name_lookup.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "files/path_text.h"

namespace kzisp {

namespace {

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string joined(std::vector<std::string> names) {
    // Directory order is arbitrary; sorted, the message reads the same every time.
    std::sort(names.begin(), names.end());
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

}  // namespace

bool equalNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return lowerAscii(x) == lowerAscii(y);
           });
}

NameLookup lookupNameNoCase(const std::filesystem::path& folder, std::string_view name) {
    NameLookup lookup;
    std::error_code ec;
    const std::filesystem::path exact = folder / pathFromUtf8(name);
    // symlink_status rather than status, so an exact entry that is a dangling link still counts as
    // found and no scan is made.
    if (std::filesystem::exists(std::filesystem::symlink_status(exact, ec))) {
        lookup.path = exact;
        return lookup;
    }
    std::vector<std::string> matches;
    // The scan stops at the first iteration error, so a folder that cannot be listed gives no
    // matches and an empty path.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string entry = utf8Of(it->path().filename());
        if (equalNoCase(entry, name)) matches.push_back(entry);
    }
    if (matches.size() == 1) lookup.path = folder / pathFromUtf8(matches.front());
    if (matches.size() > 1) lookup.ambiguousSpellings = joined(std::move(matches));
    return lookup;
}

NameLookup lookupPathNoCase(const std::filesystem::path& root,
                            const std::filesystem::path& relative) {
    NameLookup lookup;
    lookup.path = root;
    for (const std::filesystem::path& part : relative) {
        // A trailing separator gives an empty part, and "." names the same folder, so neither is
        // looked up.
        if (part.empty() || part == ".") continue;
        const NameLookup step = lookupNameNoCase(lookup.path, utf8Of(part));
        if (step.ambiguous()) return step;
        // A part not on disk is kept as written, and the parts below it then find nothing and keep
        // their spelling too: with only "fwfiles" present, FWFiles/app.hex gives
        // root/fwfiles/app.hex.
        lookup.path = step.path.empty() ? lookup.path / part : step.path;
    }
    return lookup;
}

std::filesystem::path findNameNoCase(const std::filesystem::path& folder, std::string_view name) {
    return lookupNameNoCase(folder, name).path;
}

}  // namespace kzisp
