/*
 * Suggests names from a list that are near a mistyped one. The query and each candidate are
 * lowercased and scored by edit distance, and a candidate that starts with the query scores at
 * most 1. Those scoring 2 or less are returned best first, with list order kept among ties.
 * closeChipNames feeds it the chip name table.
 */
#include "catalogue/close_names.h"

#include <algorithm>
#include <cctype>

#include "catalogue/chip_catalogue.h"

namespace kzisp {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Levenshtein distance kept in a single row, where diagonal holds the previous row's value at j-1
// before it is overwritten. Example: "kzm30220" to "kzm30220b" gives 1, one insertion.
std::size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = up;
        }
    }
    return row[b.size()];
}

}  // namespace

std::vector<std::string> closeNames(std::string_view name,
                                    std::span<const std::string_view> candidates) {
    const std::string wanted = lower(name);
    std::vector<std::pair<std::size_t, std::string>> scored;
    for (const std::string_view entry : candidates) {
        const std::string candidate = lower(entry);
        std::size_t score = editDistance(wanted, candidate);
        // The emptiness guard matters because every name starts with an empty query. An empty
        // query therefore keeps only candidates of 2 characters or fewer.
        if (!wanted.empty() && candidate.starts_with(wanted))
            score = std::min<std::size_t>(score, 1);
        if (score <= 2) scored.emplace_back(score, std::string(entry));
    }
    std::stable_sort(scored.begin(), scored.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (auto& s : scored) out.push_back(std::move(s.second));
    return out;
}

std::vector<std::string> closeChipNames(std::string_view name) {
    std::vector<std::string_view> names;
    for (const ChipNameEntry& entry : kChipNames) names.emplace_back(entry.name);
    return closeNames(name, names);
}

}  // namespace kzisp
