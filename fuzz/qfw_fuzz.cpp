// QFW files. The first byte picks the chip name the header must carry; the rest is the
// file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "catalogue/chip_catalogue.h"
#include "fuzz_check.h"
#include "image/firmware_image.h"
#include "image/qfw_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kzisp;
    if (size == 0) return 0;
    const std::string_view chipName = kChipNames[data[0] % kChipNameCount].name;
    const std::span<const uint8_t> file(data + 1, size - 1);

    static auto image = std::make_unique<FirmwareImage>();
    image->fill(0xA5);
    const ImageLoadResult result = readQfwFile(file, chipName, *image);
    const auto untouchedFrom = [](std::size_t from) {
        return fuzz::allBytesAre(std::span(image->data).subspan(from), 0xA5);
    };
    if (result.loaded()) {
        // The image part goes to offset 0, byte for byte; nothing past it changes.
        const std::size_t n = result.bytesCopied;
        KZISP_FUZZ_CHECK(n > 0 && n <= kQfwMaxUsedSize - kQfwHeaderSize);
        KZISP_FUZZ_CHECK(kQfwHeaderSize + n <= file.size());
        KZISP_FUZZ_CHECK(std::equal(image->data.begin(), image->data.begin() + static_cast<long>(n),
                                    file.begin() + kQfwHeaderSize));
        KZISP_FUZZ_CHECK(untouchedFrom(n));
    } else {
        KZISP_FUZZ_CHECK(untouchedFrom(0));
    }
    return 0;
}
