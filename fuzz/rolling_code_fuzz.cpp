// The rolling-code file: its check against a loaded image, writing the code into the
// image, advancing it after a run, and the dialog that edits it. Input: the chip record,
// the image's fill, a box text length L and L bytes typed into the dialog, then the file.
// Writing the code may change only the bytes of its own area, inside what the chip is
// programmed with; Count only ever goes up; a refusal changes nothing.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "catalogue/chip_catalogue.h"
#include "fuzz_check.h"
#include "image/firmware_image.h"
#include "settings/ini_file.h"
#include "settings/rolling_code.h"
#include "settings/rolling_code_dialog_model.h"

namespace {

using namespace kzisp;
namespace fs = std::filesystem;

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeFile(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    KZISP_FUZZ_CHECK(out.good());
}

// Hexadecimal digits as a number of any length: without leading zeros, lower case.
std::string significant(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text.substr(std::min(text.find_first_not_of('0'), text.size()));
}

bool greater(const std::string& a, const std::string& b) {
    const std::string x = significant(a);
    const std::string y = significant(b);
    return x.size() != y.size() ? x.size() > y.size() : x > y;
}

// The record's rolling code as the library sees it; an index past the table is no chip.
std::optional<RollingCodeLayout> layoutOf(uint32_t recordIndex,
                                          const RollingCodeSettings& settings) {
    if (recordIndex >= kChipRecords.size()) return std::nullopt;
    return rollingCodeLayoutFor(kChipRecords[recordIndex], settings);
}

RollingCodeUnit unitOf(uint32_t recordIndex) {
    return recordIndex < kChipRecords.size() ? kChipRecords[recordIndex].rollingCodeUnit
                                             : RollingCodeUnit::None;
}

void checkApply(const fs::path& file, uint32_t recordIndex, FirmwareImage& image) {
    static auto before = std::make_unique<FirmwareImage>();
    *before = image;
    const RollingCodeSettings settings = readRollingCodeFile(file);
    const std::optional<std::string> refusal = applyRollingCode(file, recordIndex, image);
    if (refusal) {
        KZISP_FUZZ_CHECK(!refusal->empty() && image.data == before->data);
        return;
    }
    // A serial goes only where the chip is programmed, whatever its revision.
    const auto layout = layoutOf(recordIndex, settings);
    KZISP_FUZZ_CHECK(layout && layout->offset >= 0 && layout->byteCount > 0 &&
                     programmedImageSpanOfEveryRevision(recordIndex)
                         .holds(static_cast<uint64_t>(layout->offset),
                                static_cast<uint64_t>(layout->byteCount)));
    KZISP_FUZZ_CHECK(parseRollingValue(settings.step).value_or(0) != 0);
    const auto from = static_cast<long>(layout->offset);
    const auto to = static_cast<long>(layout->offset + layout->byteCount);
    KZISP_FUZZ_CHECK(
        std::equal(image.data.begin(), image.data.begin() + from, before->data.begin()));
    KZISP_FUZZ_CHECK(
        std::equal(image.data.begin() + to, image.data.end(), before->data.begin() + to));
}

void checkAdvance(const fs::path& file, uint32_t recordIndex) {
    const RollingCodeSettings old = readRollingCodeFile(file);
    const std::string bytes = readAll(file);
    std::string error;
    if (!advanceRollingCode(file, recordIndex, error)) {
        KZISP_FUZZ_CHECK(!error.empty());
        // A failed advance leaves the file as it was, byte for byte.
        KZISP_FUZZ_CHECK(readAll(file) == bytes);
        return;
    }
    if (!layoutOf(recordIndex, old)) return;
    // Count only ever goes up: never stays (every chip the same serial) or wraps back.
    const std::string now = readRollingCodeFile(file).count;
    KZISP_FUZZ_CHECK(greater(now, old.count));
    const auto count = parseRollingValue(old.count);
    const auto step = parseRollingValue(old.step);
    KZISP_FUZZ_CHECK(count && step);
    if (*count + *step >= *count) KZISP_FUZZ_CHECK(parseRollingValue(now) == *count + *step);
}

void checkDialog(const fs::path& file, uint32_t recordIndex, std::string_view typed) {
    RollingCodeDialogModel model = RollingCodeDialogModel::load(unitOf(recordIndex), file);
    KZISP_FUZZ_CHECK(model.boxCount() <= kRollingCodeMaxBoxes);
    KZISP_FUZZ_CHECK(model.stepBoxes().size() == model.boxCount());
    const auto fits = [&model](const std::string& box) {
        return box.size() <= static_cast<std::size_t>(model.boxDigits());
    };
    KZISP_FUZZ_CHECK(std::all_of(model.valueBoxes().begin(), model.valueBoxes().end(), fits));
    KZISP_FUZZ_CHECK(std::all_of(model.stepBoxes().begin(), model.stepBoxes().end(), fits));
    for (std::size_t i = 0; i <= model.boxCount(); ++i) {
        (void)model.setValueBox(i, typed);
        (void)model.setStepBox(model.boxCount() - i, typed.substr(typed.size() / 2));
    }
    std::string error;
    if (!model.accept(error)) return;
    if (model.tooManyBoxes()) return;
    const RollingCodeSettings now = readRollingCodeFile(file);
    KZISP_FUZZ_CHECK(now.count == model.valueText() && now.step == model.stepText());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const uint32_t recordIndex = data[0] % (kChipRecordCount + 1);  // one past: no chip
    const uint8_t fill = data[1];
    const std::size_t typedLength = std::min<std::size_t>(data[2] % 32, size - 3);
    const std::string_view rest(reinterpret_cast<const char*>(data + 3), size - 3);

    static const fuzz::ScratchFolder folder;
    const fs::path file = folder.path() / "board.INI";
    writeFile(file, rest.substr(typedLength));

    static auto image = std::make_unique<FirmwareImage>();
    image->fill(fill);
    const RollingCodeFileCheck checked = checkRollingCodeFile(file, recordIndex, *image);
    KZISP_FUZZ_CHECK(checked.found && checked.usable() == checked.refusal.empty());
    checkApply(file, recordIndex, *image);
    checkAdvance(file, recordIndex);
    checkDialog(file, recordIndex, rest.substr(0, typedLength));
    return 0;
}
