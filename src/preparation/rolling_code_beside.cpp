/*
 * Finds the rolling-code file beside a firmware file and checks whether it can give a serial for
 * the image's chip.
 */
#include "preparation/rolling_code_beside.h"

namespace kzisp {

RollingCodeBeside findRollingCodeBeside(const std::filesystem::path& firmware, uint32_t recordIndex,
                                        const FirmwareImage& image) {
    RollingCodeBeside beside;
    const NameLookup found = findRollingCodeFile(firmware);
    // When the lookup is ambiguous, nothing is checked: file gets the path a new file would take,
    // and check keeps its default.
    if (found.ambiguous()) {
        beside.file = rollingCodeFilePath(firmware);
        beside.ambiguity = ambiguousRollingCodeMessage(found);
        return beside;
    }
    beside.file = found.path;
    beside.check = checkRollingCodeFile(beside.file, recordIndex, image);
    return beside;
}

}  // namespace kzisp
