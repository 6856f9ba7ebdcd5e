#pragma once

#include <ostream>

namespace kzisp::cli {

// Lists the chip names with their record, family, boot-loader IDs and report size.
int RunChipsCommand(std::ostream& out);

}  // namespace kzisp::cli
