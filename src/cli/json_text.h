// The few JSON pieces the --json outputs of kzisp-cli are written with: one object on one
// line, keys in snake_case, texts escaped, absent values null.
#pragma once

#include <string>
#include <string_view>

namespace kzisp::cli {

// `text` as a JSON string, quotes included.
std::string jsonString(std::string_view text);

// The items of a range as a JSON array, each written by `format`.
template <typename Range, typename F>
std::string jsonArray(const Range& items, F format) {
    std::string s = "[";
    for (const auto& item : items) s += (s.size() > 1 ? "," : "") + format(item);
    return s + ']';
}

}  // namespace kzisp::cli
