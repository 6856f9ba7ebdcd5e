// File names matched without regard to ASCII case. Settings packages and firmware folders
// are made on systems where "FWFiles" and "fwfiles" are one folder, so every name this
// program looks up in them is found the same way: the exact spelling first, else the one
// spelling that differs only in case.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kzisp {

struct NameLookup {
    // The name as spelled on disk; empty when nothing matches or the match is ambiguous.
    std::filesystem::path path;
    // Set when several spellings differ only in case and none is exact: they are named
    // here ("App.hex, app.hex"), and no file is taken, since picking one would be a guess.
    std::string ambiguousSpellings;

    bool ambiguous() const { return !ambiguousSpellings.empty(); }
};

// `name` inside `folder`.
NameLookup lookupNameNoCase(const std::filesystem::path& folder, std::string_view name);

// Each part of `relative` in turn below `root`. A part that is not there is kept as
// written, so `path` names where the file would be; an ambiguous part gives no path.
NameLookup lookupPathNoCase(const std::filesystem::path& root,
                            const std::filesystem::path& relative);

// lookupNameNoCase's path: empty when there is no single match.
std::filesystem::path findNameNoCase(const std::filesystem::path& folder, std::string_view name);

// ASCII case-insensitive equality, as file names in a package are matched.
bool equalNoCase(std::string_view a, std::string_view b);

}  // namespace kzisp
