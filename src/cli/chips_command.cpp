#include "cli/chips_command.h"

#include <cstdio>

#include "catalogue/chip_catalogue.h"
#include "cli/exit_codes.h"

namespace kzisp::cli {

int runChipsCommand(std::ostream& out) {
    const auto& records = chipRecordDefaults();
    out << "Name         Record  Family  Boot loader  Report\n";
    for (const ChipNameEntry& entry : kChipNames) {
        const ChipRecord& r = records.at(entry.recordIndex);
        char line[96];
        std::snprintf(line, sizeof line, "%-12s %6u  %6d    %04X:%04X  %6d\n", entry.name,
                      entry.recordIndex, r.family, r.vid, r.pid, r.reportSize);
        out << line;
    }
    return kExitOk;
}

}  // namespace kzisp::cli
