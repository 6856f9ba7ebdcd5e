/*
 * Copies a raw file into the start of a firmware image after filling the whole image with the
 * blank value for the chip record. The path overload reads at most one image's worth of bytes and
 * hands them to the span overload.
 */
#include "image/bin_reader.h"

#include <algorithm>
#include <string>

#include "image/capped_file_read.h"

namespace kzisp {

namespace {

ImageLoadResult tooLarge() {
    return imageLoadFailure(
        ImageLoadStatus::Refused,
        "the file is larger than the " + std::to_string(kFirmwareImageSize) + "-byte image");
}

}  // namespace

ImageLoadResult readBinFile(std::span<const uint8_t> file, uint32_t recordIndex,
                            FirmwareImage& image) {
    image.fill(blankFillValue(recordIndex));
    if (file.empty()) return imageLoadFailure(ImageLoadStatus::Refused, "the file is empty");
    if (file.size() > kFirmwareImageSize) return tooLarge();
    // A 1000-byte file fills image bytes 0 to 999, and everything after them keeps the blank
    // value.
    std::copy(file.begin(), file.end(), image.data.begin());
    ImageLoadResult result;
    result.status = ImageLoadStatus::Loaded;
    result.bytesCopied = file.size();
    return result;
}

ImageLoadResult readBinFile(const std::filesystem::path& path, uint32_t recordIndex,
                            FirmwareImage& image) {
    image.fill(blankFillValue(recordIndex));
    const CappedFileRead read = readFileCapped(path, kFirmwareImageSize);
    if (!read.ok) return imageLoadFailure(ImageLoadStatus::OpenFailed, read.error);
    // The capped read stops at the image size, so a file even one byte longer is caught by the
    // truncated flag.
    if (read.truncated) return tooLarge();
    return readBinFile(read.bytes, recordIndex, image);
}

}  // namespace kzisp
