/*
 * Chooses how a firmware file is read into the image. hexBinKindOf applies the window's
 * case-sensitive name rule, and readHexOrBinFile sends a kind to its reader. loadFirmwareFile
 * applies the command line's rule: the chip record's firmwareFormat decides first, then the
 * lower-cased extension. loadFirmwareFile ends either in one of the three readers or in a Refused
 * failure.
 */
#include "preparation/firmware_format.h"

#include <algorithm>
#include <string>

#include "files/path_text.h"
#include "image/bin_reader.h"
#include "image/hex_reader.h"
#include "image/qfw_reader.h"

namespace kzisp {

namespace {

// Lower-cases byte by byte through unsigned char, so bytes above 127 never reach std::tolower as
// negative values; "FW.Hex" yields ".hex".
std::string lowerExtension(const std::filesystem::path& path) {
    std::string ext = utf8Of(path.extension());
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

}  // namespace

FirmwareFileKind hexBinKindOf(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    // Only the first occurrence is tested, and at > 0 rejects a name that starts with the
    // extension: ".hex" alone is None, while "a.hex.txt" is Hex because the match need not end the
    // name.
    const auto after = [&name](std::string_view ext) {
        const std::size_t at = name.find(ext);
        return at != std::string::npos && at > 0;
    };
    if (after(".hex")) return FirmwareFileKind::Hex;
    if (after(".bin")) return FirmwareFileKind::Bin;
    return FirmwareFileKind::None;
}

ImageLoadResult readHexOrBinFile(FirmwareFileKind kind, const std::filesystem::path& path,
                                 uint32_t recordIndex, FirmwareImage& image) {
    // Any kind other than Hex, None included, is read as BIN.
    return kind == FirmwareFileKind::Hex ? readHexFile(path, recordIndex, image)
                                         : readBinFile(path, recordIndex, image);
}

ImageLoadResult loadFirmwareFile(const std::filesystem::path& path, std::string_view chipName,
                                 uint32_t recordIndex, FirmwareImage& image) {
    const ChipRecord& record = kChipRecords.at(recordIndex);
    const std::string ext = lowerExtension(path);
    if (record.firmwareFormat == FirmwareFormat::Qfw) {
        // A QFW chip refuses .hex and .bin outright; any other extension, including none, goes to
        // the QFW reader, which judges the content.
        if (ext == ".hex" || ext == ".bin") {
            return imageLoadFailure(
                ImageLoadStatus::Refused,
                std::string(chipName) + " firmware comes as a QFW file, not " + ext);
        }
        ImageLoadResult result = readQfwFile(path, chipName, image);
        // The reader's own reason is kept; only a WrongChip that carries no reason gets one naming
        // the chip.
        if (result.status == ImageLoadStatus::WrongChip && result.reason.empty()) {
            result.reason = "the QFW header does not name " + std::string(chipName);
        }
        return result;
    }
    // Compared after lowering, so ".HEX" and ".Bin" are taken here, though the window's
    // case-sensitive rule would miss them.
    if (ext == ".hex") return readHexFile(path, recordIndex, image);
    if (ext == ".bin") return readBinFile(path, recordIndex, image);
    return imageLoadFailure(ImageLoadStatus::Refused,
                            std::string(chipName) + " firmware comes as a .hex or .bin file");
}

}  // namespace kzisp
