#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace kzisp::cli {

// The record of a chip name typed by the user; false after naming the close matches, so
// that a typo never programs the fallback record.
bool resolveChipName(const std::string& name, uint32_t& record, std::ostream& err);

}  // namespace kzisp::cli
