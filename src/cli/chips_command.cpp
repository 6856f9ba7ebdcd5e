/*
 * Prints every chip name in the catalogue with the record it maps to and that record's family,
 * boot-loader USB IDs and report size, either as a fixed-width table or as a single JSON object.
 * Both formats walk the name list in order and look each record up by its index.
 */
#include "cli/chips_command.h"

#include <cstdio>
#include <string>

#include "catalogue/chip_catalogue.h"
#include "cli/exit_codes.h"
#include "cli/json_text.h"

namespace kzisp::cli {

namespace {

std::string bootLoaderIds(const ChipRecord& r) {
    char ids[16];
    // Written as VID:PID with at least four uppercase hex digits each, e.g. 5E1B:4537.
    std::snprintf(ids, sizeof ids, "%04X:%04X", r.vid, r.pid);
    return ids;
}

void printTable(std::ostream& out) {
    const auto& records = kChipRecords;
    out << "Name         Record  Family  Boot loader  Report\n";
    for (const ChipNameEntry& entry : kChipNames) {
        // at() throws on a record index outside the record table instead of reading past its end.
        const ChipRecord& r = records.at(entry.recordIndex);
        char line[96];
        std::snprintf(line, sizeof line, "%-12s %6u  %6d    %s  %6d\n", entry.name,
                      entry.recordIndex, r.familyNumber, bootLoaderIds(r).c_str(), r.reportSize);
        out << line;
    }
}

void printJson(std::ostream& out) {
    const auto& records = kChipRecords;
    out << "{\"chips\":[";
    bool first = true;
    for (const ChipNameEntry& entry : kChipNames) {
        const ChipRecord& r = records.at(entry.recordIndex);
        out << (first ? "" : ",") << "{\"name\":" << jsonString(entry.name)
            << ",\"record\":" << entry.recordIndex << ",\"family\":" << int{r.familyNumber}
            << ",\"boot_loader\":" << jsonString(bootLoaderIds(r))
            << ",\"report_size\":" << r.reportSize << '}';
        first = false;
    }
    out << "]}\n";
}

}  // namespace

int runChipsCommand(std::ostream& out, bool json) {
    if (json) {
        printJson(out);
    } else {
        printTable(out);
    }
    return kExitOk;
}

}  // namespace kzisp::cli
