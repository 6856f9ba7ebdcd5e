#pragma once

#include <ostream>

namespace kzisp::cli {

// Lists the chip names with their record, family, boot-loader IDs and report size.
int runChipsCommand(std::ostream& out);

}  // namespace kzisp::cli
