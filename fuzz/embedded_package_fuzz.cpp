// The resource trailer of an updater program, read from the bytes of the whole file, and
// the embedded package loaded from what it held. A trailer that is accepted must build
// again into one that reads back the same. Since a trailer's CRC keeps random bytes out,
// the same input is also read as a plain list of resources (an ID selector, a 16-bit
// length, the bytes) and loaded as a package, so the loader sees every kind of content.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <span>
#include <vector>

#include "files/resource_store.h"
#include "fuzz_check.h"
#include "image/embedded_package.h"
#include "image/firmware_image.h"

namespace {

using namespace kzisp;

void checkSameStore(const ResourceStore& a, const ResourceStore& b) {
    KZISP_FUZZ_CHECK(a.ids() == b.ids());
    for (const uint32_t id : a.ids()) {
        const auto x = a.find(id);
        const auto y = b.find(id);
        KZISP_FUZZ_CHECK(x && y && std::equal(x->begin(), x->end(), y->begin(), y->end()));
    }
}

void loadPackage(const ResourceStore& store) {
    static auto image = std::make_unique<FirmwareImage>();
    image->fill(0xC3);
    const EmbeddedPackage package = loadEmbeddedPackage(store, *image);
    if (package.imageSize) {
        KZISP_FUZZ_CHECK(*package.imageSize <= kFirmwareImageSize);
        const auto blob = store.find(kResourceImage);
        KZISP_FUZZ_CHECK(blob && blob->size() == *package.imageSize);
        KZISP_FUZZ_CHECK(std::equal(blob->begin(), blob->end(), image->data.begin()));
    }
    // Past the image resource the buffer keeps what it held.
    const std::size_t copied = package.imageSize.value_or(0);
    KZISP_FUZZ_CHECK(fuzz::allBytesAre(std::span(image->data).subspan(copied), 0xC3));
    for (const uint32_t id : store.ids()) {
        const std::string text = decodeResourceText(*store.find(id));
        KZISP_FUZZ_CHECK(text.size() <= 3 * kResourceTextLimit + 3);
    }
}

ResourceStore storeFromList(std::span<const uint8_t> bytes) {
    static constexpr uint32_t kIds[] = {kResourceImage,    kResourcePassword,  kResourceVid,
                                        kResourcePid,      kResourceChipName,  kResourceSettings,
                                        kResourceSecurity, kResourceBuildTime, kResourceSecondId};
    ResourceStore store;
    while (bytes.size() >= 3) {
        const uint32_t id = kIds[bytes[0] % std::size(kIds)];
        const std::size_t length =
            std::min<std::size_t>(bytes[1] | bytes[2] << 8, bytes.size() - 3);
        store.set(id, {bytes.begin() + 3, bytes.begin() + 3 + static_cast<long>(length)});
        bytes = bytes.subspan(3 + length);
    }
    return store;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> file(data, size);
    loadPackage(storeFromList(file));
    const ResourceTrailerRead read = readResourceTrailer(file);
    KZISP_FUZZ_CHECK(read.programSize <= size);
    if (read.status != ResourceTrailerStatus::Found) {
        KZISP_FUZZ_CHECK(read.store.count() == 0);
        return 0;
    }
    KZISP_FUZZ_CHECK(read.store.count() <= kMaxResourceCount);
    const std::vector<uint8_t> rebuilt = buildResourceTrailer(read.store);
    KZISP_FUZZ_CHECK(!rebuilt.empty());
    const ResourceTrailerRead again = readResourceTrailer(rebuilt);
    KZISP_FUZZ_CHECK(again.status == ResourceTrailerStatus::Found && again.programSize == 0);
    checkSameStore(read.store, again.store);
    loadPackage(read.store);
    return 0;
}
