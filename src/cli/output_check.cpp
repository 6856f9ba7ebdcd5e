/*
 * Tries the outputs of a flash run before any device is touched: first the rolling-code file, then
 * the production log. On success the log also gets the firmware's CRC-32 and is attached to the
 * plan.
 */
#include "cli/output_check.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "cli/exit_codes.h"
#include "files/path_text.h"
#include "files/resource_store.h"
#include "settings/rolling_code_writable.h"

namespace kzisp::cli {

int checkOutputs(FlashPlan& plan, ProductionLog& log, std::ostream& err) {
    const FlashOptions& o = plan.options;
    std::string error;
    if (!plan.rollingCodeFile.empty() &&
        !rollingCodeWritable(pathFromUtf8(plan.rollingCodeFile), error)) {
        err << "The serial numbers cannot be written back: " << error
            << ". Nothing was programmed.\n";
        return kExitFirmware;
    }
    if (o.log.empty()) return kExitOk;
    if (!log.open(o.log, error)) {
        err << "--log: " << error << ". Nothing was programmed.\n";
        return kExitFirmware;
    }
    // The CRC covers the package file when one was given, otherwise the firmware file.
    std::ifstream in(pathFromUtf8(o.package.empty() ? o.file : o.package), std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()};
    log.setFirmwareCrc(crc32Of(bytes));
    // The plan keeps only a pointer, so the log must outlive the plan's use of it.
    plan.log = &log;
    return kExitOk;
}

}  // namespace kzisp::cli
