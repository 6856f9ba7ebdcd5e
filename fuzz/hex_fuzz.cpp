// HEX records and whole HEX files. The first byte picks the chip record (and with it the
// blank value); the rest is the file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "catalogue/chip_catalogue.h"
#include "fuzz_check.h"
#include "image/firmware_image.h"
#include "image/hex_reader.h"
#include "image/hex_record.h"

namespace {

using namespace kzisp;

void parseEveryLine(std::string_view text) {
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        HexRecord record;
        std::string error;
        if (parseHexRecord(text.substr(0, end), record, error)) {
            // A decoded record used exactly the digits it claims: start, 8 header digits,
            // 2 per data byte.
            KZISP_FUZZ_CHECK(end >= 9 + 2u * record.count);
            (void)record.expectedChecksum();
        } else {
            KZISP_FUZZ_CHECK(!error.empty());
        }
        text.remove_prefix(std::min(end + 1, text.size()));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint32_t recordIndex = data[0] % kChipRecordCount;
    const std::span<const uint8_t> file(data + 1, size - 1);
    parseEveryLine(std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));

    static auto image = std::make_unique<FirmwareImage>();
    image->fill(0x5A);
    const ImageLoadResult result = readHexFile(file, recordIndex, *image);
    KZISP_FUZZ_CHECK(result.bytesCopied <= kFirmwareImageSize);
    if (result.loaded()) {
        KZISP_FUZZ_CHECK(result.reason.empty() && result.bytesCopied > 0);
    } else {
        // A refused file leaves the image blank, never half loaded.
        KZISP_FUZZ_CHECK(!result.reason.empty());
        const uint8_t blank = blankFillValue(recordIndex);
        KZISP_FUZZ_CHECK(fuzz::allBytesAre(image->data, blank));
    }
    return 0;
}
