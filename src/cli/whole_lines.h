// Standard error is written by several threads at once: the devices of flash --all and
// station on their board, and the -v trace of every device's reports. Each of them hands
// its text over whole, and it goes out in one piece under one lock, so the lines of two
// writers never mix.
#pragma once

#include <ostream>
#include <string_view>

namespace kzisp::cli {

// Writes `text` (whole lines, or a whole redraw of the terminal) in one piece and flushes.
void writeWhole(std::ostream& out, std::string_view text);

}  // namespace kzisp::cli
