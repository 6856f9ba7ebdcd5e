// The rolling-code file: its check against a loaded image, writing the code into the
// image, advancing it after a run, and the dialog that edits it. Input: the chip record,
// the image's fill, a box text length L and L bytes typed into the dialog, then the file.
// Writing the code may change only the bytes of its own area.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "catalogue/chip_catalogue.h"
#include "fuzz_check.h"
#include "image/firmware_image.h"
#include "settings/ini_file.h"
#include "settings/message_sink.h"
#include "settings/rolling_code.h"
#include "settings/rolling_code_dialog_model.h"

namespace {

using namespace kzisp;
namespace fs = std::filesystem;

class CountingSink final : public MessageSink {
  public:
    void showMessage(std::string_view text, std::string_view caption) override {
        KZISP_FUZZ_CHECK(text == kRollingCodeMessage && caption == "kzisp");
        ++shown;
    }
    int shown = 0;
};

void writeFile(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    KZISP_FUZZ_CHECK(out.good());
}

void checkApply(const fs::path& file, uint32_t recordIndex, FirmwareImage& image) {
    static auto before = std::make_unique<FirmwareImage>();
    *before = image;
    CountingSink sink;
    const RollingCodeSettings settings = readRollingCodeFile(file);
    const bool applied = applyRollingCode(file, recordIndex, image, sink, "kzisp");
    KZISP_FUZZ_CHECK(applied == (sink.shown == 0));
    if (!applied) {
        KZISP_FUZZ_CHECK(image.data == before->data);
        return;
    }
    const auto layout = rollingCodeLayoutFor(familyOfRecord(recordIndex), settings);
    KZISP_FUZZ_CHECK(layout && layout->offset >= 0 && layout->byteCount >= 0 &&
                     layout->offset + layout->byteCount <=
                         static_cast<int64_t>(kFirmwareImageSize));
    const auto from = static_cast<long>(layout->offset);
    const auto to = static_cast<long>(layout->offset + layout->byteCount);
    KZISP_FUZZ_CHECK(
        std::equal(image.data.begin(), image.data.begin() + from, before->data.begin()));
    KZISP_FUZZ_CHECK(
        std::equal(image.data.begin() + to, image.data.end(), before->data.begin() + to));
}

void checkAdvance(const fs::path& file, uint32_t recordIndex) {
    const RollingCodeSettings old = readRollingCodeFile(file);
    std::string error;
    if (!advanceRollingCode(file, recordIndex, error)) {
        KZISP_FUZZ_CHECK(!error.empty());
        // A failed advance keeps the old Count.
        KZISP_FUZZ_CHECK(readRollingCodeFile(file).count == old.count);
        return;
    }
    if (!rollingCodeLayoutFor(familyOfRecord(recordIndex), old)) return;
    const auto count = parseRollingValue(old.count);
    const auto step = parseRollingValue(old.step);
    KZISP_FUZZ_CHECK(count && step);
    KZISP_FUZZ_CHECK(parseRollingValue(readRollingCodeFile(file).count) == *count + *step);
}

void checkDialog(const fs::path& file, uint32_t recordIndex, std::string_view typed) {
    RollingCodeDialogModel model = RollingCodeDialogModel::load(familyOfRecord(recordIndex), file);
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
    CountingSink sink;
    const bool checked = checkRollingCodeFile(file, recordIndex, *image, sink, "kzisp");
    KZISP_FUZZ_CHECK(checked == (sink.shown == 0));
    checkApply(file, recordIndex, *image);
    checkAdvance(file, recordIndex);
    checkDialog(file, recordIndex, rest.substr(0, typedLength));
    return 0;
}
