// Settings-package extraction: the input is the zip archive. Each input gets a fresh
// folder T holding only T/inner, the folder the package is extracted in; afterwards T
// must still hold only inner, and nothing under inner may be a link, so no entry reached
// outside its place.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <system_error>

#include "fuzz_check.h"
#include "settings/settings_package.h"

namespace {

namespace fs = std::filesystem;

void checkOnlyInner(const fs::path& outer, const fs::path& inner) {
    std::error_code ec;
    for (fs::directory_iterator it(outer, ec), end; !ec && it != end; it.increment(ec)) {
        KZISP_FUZZ_CHECK(it->path() == inner);
    }
    KZISP_FUZZ_CHECK(!ec);
    KZISP_FUZZ_CHECK(fs::is_directory(fs::symlink_status(inner)));
}

void checkNoLinksBelow(const fs::path& inner) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(inner, ec), end; !ec && it != end; it.increment(ec)) {
        KZISP_FUZZ_CHECK(!it->is_symlink(ec));
    }
    KZISP_FUZZ_CHECK(!ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kzisp;
    const fuzz::ScratchFolder outer;
    const fs::path inner = outer.path() / "inner";
    KZISP_FUZZ_CHECK(fs::create_directory(inner));

    const SettingsPackageResult result =
        extractSettingsPackage(std::span<const uint8_t>(data, size), inner);
    if (result.extracted) {
        KZISP_FUZZ_CHECK(result.paths.extractionFolder == inner / "SettingFiles");
    } else {
        KZISP_FUZZ_CHECK(!result.reason.empty());
    }
    checkOnlyInner(outer.path(), inner);
    checkNoLinksBelow(inner);
    return 0;
}
