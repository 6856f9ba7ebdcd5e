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

ImageLoadResult ReadBinFile(std::span<const uint8_t> file, uint32_t recordIndex,
                            FirmwareImage& image) {
    image.fill(BlankFillValue(recordIndex));
    if (file.empty()) return imageLoadFailure(ImageLoadStatus::Refused, "the file is empty");
    if (file.size() > kFirmwareImageSize) return tooLarge();
    std::copy(file.begin(), file.end(), image.data.begin());
    ImageLoadResult result;
    result.status = ImageLoadStatus::Loaded;
    result.bytesCopied = file.size();
    return result;
}

ImageLoadResult ReadBinFile(const std::filesystem::path& path, uint32_t recordIndex,
                            FirmwareImage& image) {
    image.fill(BlankFillValue(recordIndex));
    const CappedFileRead read = ReadFileCapped(path, kFirmwareImageSize);
    if (!read.ok) return imageLoadFailure(ImageLoadStatus::OpenFailed, read.error);
    if (read.truncated) return tooLarge();
    return ReadBinFile(read.bytes, recordIndex, image);
}

}  // namespace kzisp
