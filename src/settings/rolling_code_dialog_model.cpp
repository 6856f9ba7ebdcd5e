/*
 * Builds the Rolling Code dialog's contents from the rolling-code file's settings and writes the
 * edited Count and Step back. fromSettings picks the length key and box width from the chip's
 * shape, fits Count and Step to N boxes of w digits each, and labels each box with the address of
 * its bytes, highest first. The setters change one box at a time and refuse anything that is not
 * at most w hexadecimal digits. accept joins the boxes, padding each one to w digits, and writes
 * both keys while holding the rolling code's lock file.
 */
#include "settings/rolling_code_dialog_model.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <utility>

#include "bytes/hex_text.h"
#include "files/atomic_file.h"
#include "files/file_lock.h"

namespace kzisp {

namespace {

// Each character goes through unsigned char because std::toupper is undefined for negative char
// values.
std::string upperCase(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

// Left-padded with '0' to `digits` characters; a longer text keeps its last `digits`.
std::string fitDigits(std::string_view text, std::size_t digits) {
    // For 3 digits, "12345" gives "345" and "7" gives "007".
    if (text.size() >= digits) return std::string(text.substr(text.size() - digits));
    return std::string(digits - text.size(), '0') + std::string(text);
}

// The caller has already fitted the text to exactly boxes * width characters, so every slice is
// full. For example, "00ab12" with 3 boxes of 2 gives "00", "AB" and "12".
std::vector<std::string> splitBoxes(std::string_view text, std::size_t boxes, std::size_t width) {
    std::vector<std::string> parts;
    for (std::size_t i = 0; i < boxes; ++i)
        parts.push_back(upperCase(text.substr(i * width, width)));
    return parts;
}

// The caption has at least four upper-case hexadecimal digits; a wider address prints in full.
std::string addressCaption(uint32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", address);
    return text;
}

}  // namespace

RollingCodeDialogModel RollingCodeDialogModel::load(RollingCodeUnit unit,
                                                    std::filesystem::path file) {
    const RollingCodeSettings settings = readRollingCodeFile(file);
    return fromSettings(unit, std::move(file), settings);
}

RollingCodeDialogModel RollingCodeDialogModel::fromSettings(RollingCodeUnit unit,
                                                            std::filesystem::path file,
                                                            const RollingCodeSettings& settings) {
    RollingCodeDialogModel model;
    model.unit_ = unit;
    model.file_ = std::move(file);
    model.addressText_ = settings.addressText;
    const RollingCodeShape* shape = rollingCodeShapeOf(unit);
    if (shape == nullptr) return model;  // no boxes for a chip without a rolling code
    // The chip's shape decides which length key gives the number of boxes; the other key is
    // ignored here.
    const int32_t length = shape->usesByteLength ? settings.byteLength : settings.wordLength;
    model.lengthText_ = std::to_string(length);
    model.lengthLabel_ = shape->usesByteLength ? "Byte Length :" : "Word Length :";
    model.boxDigits_ = shape->boxDigits;
    // For more than eight boxes, no boxes or captions are filled, and accept then refuses to write
    // anything.
    if (length > static_cast<int64_t>(kRollingCodeMaxBoxes)) {
        model.tooManyBoxes_ = true;
        return model;
    }
    // A negative length shows no boxes, as a missing one does.
    const auto boxes = static_cast<std::size_t>(std::max<int64_t>(length, 0));
    const auto width = static_cast<std::size_t>(shape->boxDigits);
    // Count and Step are fitted to N*w digits, so a short value gains leading zeros and a long one
    // loses its leading digits. With 2 boxes of 2 digits, Count "1a" gives the boxes "00" and
    // "1A".
    model.valueBoxes_ = splitBoxes(fitDigits(settings.count, boxes * width), boxes, width);
    model.stepBoxes_ = splitBoxes(fitDigits(settings.step, boxes * width), boxes, width);
    // The leftmost box holds the most significant digits and so the highest address.
    for (std::size_t i = 0; i < boxes; ++i) {
        // With Address 0x100 and 3 boxes, the captions are 0x0102, 0x0101 and 0x0100 from left to
        // right.
        const auto address =
            static_cast<uint32_t>(settings.address) + static_cast<uint32_t>(boxes - 1 - i);
        model.captions_.push_back(addressCaption(address));
    }
    return model;
}

bool RollingCodeDialogModel::setValueBox(std::size_t index, std::string_view text) {
    return setBox(valueBoxes_, index, text);
}

bool RollingCodeDialogModel::setStepBox(std::size_t index, std::string_view text) {
    return setBox(stepBoxes_, index, text);
}

bool RollingCodeDialogModel::setBox(std::vector<std::string>& boxes, std::size_t index,
                                    std::string_view text) {
    // When the text is refused, the box keeps its old text.
    if (index >= boxes.size() || text.size() > static_cast<std::size_t>(boxDigits_) ||
        !isHexText(text)) {
        return false;
    }
    boxes[index] = upperCase(text);
    return true;
}

// Each box is padded back to w digits, so a shortened box keeps its place value. With w of 2, the
// boxes "1" and "AB" join to "01AB".
std::string RollingCodeDialogModel::joined(const std::vector<std::string>& boxes) const {
    std::string text;
    for (const std::string& box : boxes) {
        text += fitDigits(box, static_cast<std::size_t>(boxDigits_));
    }
    return text;
}

bool RollingCodeDialogModel::accept(std::string& error) const {
    if (tooManyBoxes_) {
        error = "the rolling code is longer than the dialog's eight boxes";
        return false;
    }
    const std::string value = valueText();
    const std::string step = stepText();
    // Boxes filled from a hand-edited file may hold other characters; never store them.
    if (!isHexText(value) || !isHexText(step)) {
        error = "the rolling and step values take hexadecimal digits only";
        return false;
    }
    // Under the lock the command line takes its serials with, so that none is taken
    // between the two writes.
    const std::optional<ExclusiveFileLock> lock =
        ExclusiveFileLock::acquire(rollingCodeLockPath(file_), error);
    // If the lock cannot be taken, the file is left untouched, and acquire has already set error.
    if (!lock) return false;
    // Temporary files left beside the file by killed writers are cleared before writing, as every
    // holder of the lock does.
    removeStaleTemporaries(file_);
    // Count is written first. If the Step write then fails, the new Count stays in the file and
    // false is returned.
    return writeProfileString(file_, kRollingCodeSection, "Count", value, error) &&
           writeProfileString(file_, kRollingCodeSection, "Step", step, error);
}

}  // namespace kzisp
