/*
 * Turns a typed chip name into its record, or writes one error line with any close matches and
 * returns false.
 */
#include "cli/chip_name.h"

#include <vector>

#include "catalogue/chip_catalogue.h"
#include "catalogue/close_names.h"

namespace kzisp::cli {

bool resolveChipName(const std::string& name, uint32_t& record, std::ostream& err) {
    if (findChipName(name, record)) return true;
    err << "Unknown chip '" << name << "'.";
    const std::vector<std::string> close = closeChipNames(name);
    for (std::size_t i = 0; i < close.size(); ++i)
        err << (i == 0 ? " Did you mean " : ", ") << close[i];
    // The question mark closes the suggestion list only when there was one, e.g. "Did you mean A,
    // B?".
    err << (close.empty() ? "" : "?") << " `kzisp-cli chips` lists every name.\n";
    return false;
}

}  // namespace kzisp::cli
