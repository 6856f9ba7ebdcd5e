// Raw binary files. The first byte picks the chip record (and with it the blank value);
// the rest is the file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "catalogue/chip_catalogue.h"
#include "fuzz_check.h"
#include "image/bin_reader.h"
#include "image/firmware_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kzisp;
    if (size == 0) return 0;
    const uint32_t recordIndex = data[0] % kChipRecordCount;
    const std::span<const uint8_t> file(data + 1, size - 1);

    static auto image = std::make_unique<FirmwareImage>();
    image->fill(0x5A);
    const ImageLoadResult result = readBinFile(file, recordIndex, *image);
    const uint8_t blank = blankFillValue(recordIndex);
    std::size_t copied = 0;
    if (result.loaded()) {
        copied = file.size();
        KZISP_FUZZ_CHECK(result.bytesCopied == copied && copied <= kFirmwareImageSize);
        KZISP_FUZZ_CHECK(std::equal(file.begin(), file.end(), image->data.begin()));
    }
    // Past the file (or everywhere, when refused) the image is blank.
    KZISP_FUZZ_CHECK(fuzz::allBytesAre(std::span(image->data).subspan(copied), blank));
    return 0;
}
