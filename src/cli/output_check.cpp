#include "cli/output_check.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "cli/exit_codes.h"
#include "files/atomic_file.h"
#include "files/file_lock.h"
#include "files/path_text.h"
#include "files/resource_store.h"
#include "settings/rolling_code.h"

namespace kzisp::cli {

namespace {

std::optional<std::vector<uint8_t>> readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
    if (in.bad()) return std::nullopt;
    return bytes;
}

}  // namespace

bool rollingCodeWritable(const std::filesystem::path& file, std::string& error) {
    const std::optional<ExclusiveFileLock> lock =
        ExclusiveFileLock::acquire(rollingCodeLockPath(file), error);
    if (!lock) return false;
    // Under the lock no other run changes the file between the read and the write.
    const std::optional<std::vector<uint8_t>> bytes = readBytes(file);
    if (!bytes) {
        error = "cannot read " + utf8Of(file);
        return false;
    }
    return writeFileAtomically(file, *bytes, error);
}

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
    std::ifstream in(pathFromUtf8(o.package.empty() ? o.file : o.package), std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()};
    log.setFirmwareCrc(crc32Of(bytes));
    plan.log = &log;
    return kExitOk;
}

}  // namespace kzisp::cli
