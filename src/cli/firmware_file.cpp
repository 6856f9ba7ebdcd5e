/*
 * Loads a firmware file into an image in the format the chip's catalogue record demands. QFW chips
 * refuse .hex and .bin and read every other name through the QFW reader. Other chips take the
 * Intel HEX or BIN reader by lowercased extension and refuse any other extension.
 */
#include "cli/firmware_file.h"

#include <algorithm>
#include <string>

#include "catalogue/chip_catalogue.h"
#include "files/path_text.h"
#include "image/bin_reader.h"
#include "image/hex_reader.h"
#include "image/qfw_reader.h"

namespace kzisp::cli {

namespace {

// The unsigned char cast keeps tolower defined for bytes above 127. Lowercasing makes ".HEX" and
// ".Hex" match ".hex".
std::string lowerExtension(const std::filesystem::path& path) {
    std::string ext = utf8Of(path.extension());
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

}  // namespace

ImageLoadResult loadFirmwareFile(const std::filesystem::path& path, std::string_view chipName,
                                 uint32_t recordIndex, FirmwareImage& image) {
    // at throws std::out_of_range for an index past the catalogue, so recordIndex must already
    // name a resolved record.
    const ChipRecord& record = kChipRecords.at(recordIndex);
    const std::string ext = lowerExtension(path);
    if (record.firmwareFormat == FirmwareFormat::Qfw) {
        if (ext == ".hex" || ext == ".bin") {
            return imageLoadFailure(
                ImageLoadStatus::Refused,
                std::string(chipName) + " firmware comes as a QFW file, not " + ext);
        }
        ImageLoadResult result = readQfwFile(path, chipName, image);
        // A reason is filled in only when the reader gave none, so a more specific reason from the
        // reader is kept.
        if (result.status == ImageLoadStatus::WrongChip && result.reason.empty()) {
            result.reason = "the QFW header does not name " + std::string(chipName);
        }
        return result;
    }
    if (ext == ".hex") return readHexFile(path, recordIndex, image);
    if (ext == ".bin") return readBinFile(path, recordIndex, image);
    return imageLoadFailure(ImageLoadStatus::Refused,
                            std::string(chipName) + " firmware comes as a .hex or .bin file");
}

}  // namespace kzisp::cli
