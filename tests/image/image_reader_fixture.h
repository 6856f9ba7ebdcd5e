// Shared by the firmware reader tests: a heap image (it is 256 KiB), the golden files and
// scratch files for the path forms.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "image/firmware_image.h"

namespace kzisp {

// Gives each test its own scratch folder, named by process id and test name so concurrent runs do
// not collide, and removes it after the test. The image is a heap member so each test starts with
// its own buffer.
class ImageReaderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        scratch_ = std::filesystem::temp_directory_path() /
                   ("kzisp_image_" + std::to_string(::getpid()) + "_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(scratch_);
    }
    void TearDown() override { std::filesystem::remove_all(scratch_); }

    // KZISP_IMAGE_TEST_DATA is a macro that must name the golden file directory when the tests are
    // built.
    static std::filesystem::path golden(const std::string& name) {
        return std::filesystem::path(KZISP_IMAGE_TEST_DATA) / name;
    }

    // Overwrites any file of that name. The stream closes when the temporary is destroyed, before
    // the path is returned.
    std::filesystem::path writeScratch(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::filesystem::path path = scratch_ / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // Nothing creates this name, so opening it fails with "no such file".
    std::filesystem::path missingFile() const { return scratch_ / "no such file"; }
    const std::filesystem::path& folder() const { return scratch_; }

    // Every byte in [from, to) holds `value`.
    bool allEqual(std::size_t from, std::size_t to, uint8_t value) const {
        // The caller must keep from ≤ to ≤ kFirmwareImageSize; the iterators are not checked.
        return std::all_of(image->data.begin() + static_cast<std::ptrdiff_t>(from),
                           image->data.begin() + static_cast<std::ptrdiff_t>(to),
                           [value](uint8_t b) { return b == value; });
    }
    // Checks the whole buffer.
    bool allEqual(uint8_t value) const { return allEqual(0, kFirmwareImageSize, value); }

    std::unique_ptr<FirmwareImage> image = std::make_unique<FirmwareImage>();

  private:
    std::filesystem::path scratch_;
};

// Turns text into bytes for the byte forms of the readers.
inline std::vector<uint8_t> bytesOf(std::string_view text) {
    return {text.begin(), text.end()};
}

}  // namespace kzisp
