#pragma once

#include <ostream>

namespace kzisp::cli {

// Lists the chip names with their record, family, boot-loader IDs and report size: a table,
// or with `json` one JSON object {"chips":[...]}.
int runChipsCommand(std::ostream& out, bool json = false);

}  // namespace kzisp::cli
