#include "cli/image_command.h"

#include <memory>

#include "catalogue/chip_catalogue.h"
#include "cli/chip_name.h"
#include "cli/exit_codes.h"
#include "files/atomic_file.h"
#include "files/path_text.h"
#include "image/firmware_image.h"
#include "preparation/firmware_format.h"

namespace kzisp::cli {

int runImageCommand(const ImageOptions& o, CliEnvironment& env) {
    uint32_t recordIndex = 0;
    if (!resolveChipName(o.chip, recordIndex, env.err)) return kExitUsage;
    // The buffer starts cleared, as the window clears it when it is created; QFW files
    // leave the bytes beyond their data as they were.
    auto image = std::make_unique<FirmwareImage>();
    const ImageLoadResult loaded =
        loadFirmwareFile(pathFromUtf8(o.file), o.chip, recordIndex, *image);
    for (const std::string& w : loaded.warnings)
        env.err << "warning: " << o.file << ": " << w << '\n';
    if (!loaded.loaded()) {
        env.err << "Cannot use " << o.file << ": " << loaded.reason << ".\n";
        return kExitFirmware;
    }
    std::string error;
    if (!writeFileAtomically(pathFromUtf8(o.out), image->data, error)) {
        env.err << error << '\n';
        return kExitFailure;
    }
    env.out << "Wrote the " << image->data.size() << "-byte image of " << o.file << " for "
            << o.chip << " (" << loaded.bytesCopied << " bytes from the file) to " << o.out
            << ".\n";
    return kExitOk;
}

}  // namespace kzisp::cli
