#include "image/qfw_reader.h"

#include <algorithm>
#include <string>

#include "image/capped_file_read.h"

namespace kzisp {

namespace {

// The header is narrow text; only what comes before its first zero byte counts.
bool headerNamesChip(std::span<const uint8_t> header, std::string_view chipName) {
    const auto end = std::find(header.begin(), header.end(), uint8_t{0});
    const std::string_view text(reinterpret_cast<const char*>(header.data()),
                                static_cast<std::size_t>(end - header.begin()));
    return text.find(chipName) != std::string_view::npos;
}

std::string ignoredTailWarning() {
    return "the file is longer than " + std::to_string(kQfwMaxUsedSize) +
           " bytes; the bytes past that are ignored";
}

}  // namespace

ImageLoadResult readQfwFile(std::span<const uint8_t> file, std::string_view chipName,
                            FirmwareImage& image) {
    if (chipName.empty()) {
        return imageLoadFailure(ImageLoadStatus::Refused, "no chip chosen for the QFW file");
    }
    // A header alone would leave the previous image in the buffer under the new file's
    // name, so a file without image bytes is refused along with one that is cut short.
    if (file.size() <= kQfwHeaderSize) {
        return imageLoadFailure(ImageLoadStatus::Refused, "the file is too short for a QFW file (" +
                                                              std::to_string(file.size()) +
                                                              " bytes; the header alone is " +
                                                              std::to_string(kQfwHeaderSize) + ")");
    }
    if (!headerNamesChip(file.first(kQfwHeaderSize), chipName)) {
        return imageLoadFailure(ImageLoadStatus::WrongChip,
                                "the QFW header does not name the chip " + std::string(chipName));
    }
    const std::size_t used = std::min(file.size(), kQfwMaxUsedSize);
    const std::span<const uint8_t> data = file.subspan(kQfwHeaderSize, used - kQfwHeaderSize);
    std::copy(data.begin(), data.end(), image.data.begin());

    ImageLoadResult result;
    result.status = ImageLoadStatus::Loaded;
    result.bytesCopied = data.size();
    if (file.size() > kQfwMaxUsedSize) result.warnings.push_back(ignoredTailWarning());
    return result;
}

ImageLoadResult readQfwFile(const std::filesystem::path& path, std::string_view chipName,
                            FirmwareImage& image) {
    // One byte past the used part tells a long file from one of exactly that size.
    const CappedFileRead read = readFileCapped(path, kQfwMaxUsedSize + 1);
    if (!read.ok) return imageLoadFailure(ImageLoadStatus::OpenFailed, read.error);
    return readQfwFile(read.bytes, chipName, image);
}

}  // namespace kzisp
