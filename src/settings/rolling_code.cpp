/*
 * Checks and uses the rolling-code INI file beside a firmware file, which gives where a serial
 * goes (Address and a length key), the next serial (Count) and its increment (Step).
 * readRollingCodeFile gathers the values, rollingCodeLayoutFor turns them with the chip record
 * into a byte offset and count, and checkRollingCodeSettings returns the first refusal.
 * takeRollingCode and advanceRollingCode hold a lock file, read and check the file again and write
 * Count plus Step back; only takeRollingCode also puts the old Count into the image.
 */
#include "settings/rolling_code.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <utility>

#include "bytes/hex_text.h"
#include "catalogue/chip_catalogue.h"
#include "files/atomic_file.h"
#include "files/file_lock.h"
#include "files/path_text.h"
#include "settings/ini_lines.h"

namespace kzisp {

namespace {

// More significant hexadecimal digits than this would not fit the uint64_t that parseRollingValue
// builds, so such a Count or Step is refused.
constexpr std::size_t kMaxValueDigits = 16;  // a 64-bit value

// Only Byte takes its length from Byte_Length, the word units take Word_Length; a unit not listed
// makes rollingCodeShapeOf return null, which means no rolling code.
constexpr std::pair<RollingCodeUnit, RollingCodeShape> kShapes[] = {
    {RollingCodeUnit::Word16, {2, 4, false, "16-bit words"}},
    {RollingCodeUnit::Word32, {4, 8, false, "32-bit words"}},
    {RollingCodeUnit::Byte, {1, 2, true, "bytes"}},
};

// The record of an index; null outside the table, which takes no rolling code.
const ChipRecord* recordAt(uint32_t recordIndex) {
    return recordIndex < kChipRecords.size() ? &kChipRecords[recordIndex] : nullptr;
}

// Pads to at least `digits` upper-case digits after 0x: hex(0x1F) gives 0x001F, and a wider value
// prints whole; 24 characters hold 0x, 16 digits and the terminator.
std::string hex(uint64_t value, int digits = 4) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
    return text;
}

std::string keyValue(std::string_view key, std::string_view value) {
    return std::string(key) + "=" + std::string(value);
}

// Bits the code's value can have: its bytes, and never more than the 64 a value holds.
int64_t valueBits(const RollingCodeLayout& layout) {
    return std::min<int64_t>(8 * layout.byteCount, 64);
}

// A length key as written: decimal digits with an optional sign, nothing else.
std::optional<int64_t> decimalText(std::string_view text) {
    // At most 9 digits after the sign, so the value fits an int32_t: "12" gives 12, "-5" gives -5,
    // and "", "+" or "0x10" give nullopt.
    const std::size_t digitsAt = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (text.size() == digitsAt || text.size() > digitsAt + 9) return std::nullopt;
    int64_t value = 0;
    for (const char c : text.substr(digitsAt)) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return text[0] == '-' ? -value : value;
}

using Refusal = std::optional<RollingCodeRefusal>;

Refusal refuse(std::string_view key, std::string reason) {
    return RollingCodeRefusal{std::string(key), std::move(reason)};
}

// The length key is checked as text, not as the number readInt took, so forms readInt would still
// read, such as 0x10 or 12abc, are refused here.
Refusal checkLength(const RollingCodeSettings& settings, const RollingCodeShape& shape) {
    const char* key = shape.usesByteLength ? "Byte_Length" : "Word_Length";
    const char* other = shape.usesByteLength ? "Word_Length" : "Byte_Length";
    const std::string& text =
        shape.usesByteLength ? settings.byteLengthText : settings.wordLengthText;
    const std::string& otherText =
        shape.usesByteLength ? settings.wordLengthText : settings.byteLengthText;
    // An empty value reads as "" like an absent key, so Byte_Length= with nothing after it counts
    // as missing; the other family's key is looked at first to name a file made for another chip.
    if (text.empty() && !otherText.empty()) {
        return refuse(key, std::string(key) + " is missing and the file gives " + other +
                               " instead: it is written for a chip of another family (this "
                               "chip's rolling code takes " +
                               key + ", in " + shape.unit + ")");
    }
    if (text.empty()) {
        return refuse(key, std::string(key) +
                               " is missing: it gives the rolling code's length in " + shape.unit);
    }
    const std::optional<int64_t> units = decimalText(text);
    if (!units) return refuse(key, keyValue(key, text) + " is not a decimal number");
    if (*units <= 0) {
        return refuse(key,
                      keyValue(key, text) + " gives the rolling code no bytes to hold a serial");
    }
    // Two digits a byte: 16-bit words with Word_Length=64 give 256 digits and pass, Word_Length=65
    // gives 260 and is refused; Byte_Length=129 gives 258, 130 gives 260.
    const int64_t digits = 2 * shape.bytesPerUnit * *units;
    // A Count of more digits than a profile read keeps would come back cut, losing its low
    // digits, and be advanced into a wrong value.
    if (digits > static_cast<int64_t>(kProfileValueLimit)) {
        return refuse(key, keyValue(key, text) + " makes Count " + std::to_string(digits) +
                               " digits long, more than the " + std::to_string(kProfileValueLimit) +
                               " characters a profile read keeps");
    }
    return std::nullopt;
}

// Runs after checkLength, since the byte count it tests comes from the length key; checkAreaBlank
// and writeRollingValue index the image at these bytes only once this has passed.
Refusal checkAddress(const RollingCodeSettings& settings, const ChipRecord& record,
                     const RollingCodeLayout& layout) {
    const std::string_view key = "Address";
    if (settings.addressText.empty()) {
        return refuse(key,
                      std::string("Address is missing: it gives the chip address of the "
                                  "rolling code's first ") +
                          (record.addressUnit == AddressUnit::Word16 ? "16-bit word" : "byte") +
                          " (decimal, or hexadecimal after 0x)");
    }
    if (!settings.addressIsNumber) {
        return refuse(key, keyValue(key, settings.addressText) +
                               " is not a number (decimal, or hexadecimal after 0x)");
    }
    const ImageSpan chip = programmedImageSpanOfEveryRevision(record.id);
    // The offset must not be negative, the chip's span must end within the image size and hold all
    // byteCount bytes from the offset; a chip addressed in 16-bit words puts Address=0x100 at
    // image byte 0x200.
    const bool inside =
        layout.offset >= 0 && chip.end <= kFirmwareImageSize &&
        chip.holds(static_cast<uint64_t>(layout.offset), static_cast<uint64_t>(layout.byteCount));
    if (!inside) {
        std::string where =
            "puts the rolling code's " + std::to_string(layout.byteCount) + " bytes";
        if (layout.offset >= 0) {
            where += " at image bytes " + hex(static_cast<uint64_t>(layout.offset)) + "-" +
                     hex(static_cast<uint64_t>(layout.offset + layout.byteCount - 1));
        }
        const std::string chipBytes =
            chip.end > chip.begin ? hex(chip.begin) + "-" + hex(chip.end - 1) : "none";
        return refuse(key, keyValue(key, settings.addressText) + " " + where +
                               ", outside what the chip is programmed with (image bytes " +
                               chipBytes + "): the chip would not hold the whole serial");
    }
    return std::nullopt;
}

// Count or Step: hexadecimal digits that fit the code's bytes and a 64-bit value.
Refusal checkValue(std::string_view key, const std::string& text, const RollingCodeLayout& layout,
                   RollingCodeUnit unit, const char* missingMeaning) {
    if (text.empty()) return refuse(key, std::string(key) + " is missing: " + missingMeaning);
    if (!isHexText(text)) {
        return refuse(
            key, keyValue(key, text) + " is not hexadecimal digits alone (no 0x, sign or spaces)");
    }
    // first is the index of the first non-zero digit, or the text's size when all are zero, so
    // 0000 has no significant digit.
    const std::size_t first = std::min(text.find_first_not_of('0'), text.size());
    const std::size_t significant = text.size() - first;
    const auto capacityDigits = static_cast<std::size_t>(valueBits(layout) / 4);
    // What the program stores after the last serial: the sum, one digit past the range.
    const bool usedUp = key == "Count" && significant == capacityDigits + 1 && text[first] == '1';
    // Word_Length counts 32-bit words on family 1: its Count is twice as long as here.
    const bool otherFamily =
        unit == RollingCodeUnit::Word16 && static_cast<int64_t>(text.size()) == 2 * layout.digits;
    const std::string spent =
        usedUp ? ": it is past the last serial the bytes hold, as the count is stored once the "
                 "last one has gone out (the serials are used up)"
        : otherFamily
            ? ", as a file for a family-1 chip (Word_Length in 32-bit words) would have; this "
              "chip's Word_Length counts 16-bit words"
            : "";
    // Leading zeros count here: the stored text must fit the code's digits, whatever its value.
    if (static_cast<int64_t>(text.size()) > layout.digits) {
        return refuse(key, keyValue(key, text) + " has " + std::to_string(text.size()) +
                               " digits, more than the " + std::to_string(layout.digits) +
                               " of the rolling code's " + std::to_string(layout.byteCount) +
                               " bytes" + spent);
    }
    // Reached only by codes over 8 bytes, whose digits exceed 16: a 9-byte code allows 18 digits,
    // but its value must still fit 64 bits.
    if (significant > kMaxValueDigits) {
        return refuse(key, keyValue(key, text) + " has more than the " +
                               std::to_string(kMaxValueDigits) +
                               " significant digits (64 bits) a serial can have" + spent);
    }
    return std::nullopt;
}

Refusal checkStepRolls(const RollingCodeSettings& settings, const RollingCodeLayout& layout) {
    // checkValue has already passed Step, so the parse succeeds and 0 comes only from a Step of
    // all zeros.
    const uint64_t step = parseRollingValue(settings.step).value_or(0);
    if (step == 0) {
        return refuse("Step", keyValue("Step", settings.step) +
                                  " never moves Count: every chip would get the same serial");
    }
    // Above half the range a Step is a negative one in disguise (FF...FF is -1): added, it
    // wraps round and counts back over serials already given out.
    const uint64_t half = uint64_t{1} << (valueBits(layout) - 1);
    // A 2-byte code has 16 value bits, so half is 0x8000: Step 8000 is refused while 7FFF passes,
    // and the printed limit is 8000.
    if (step >= half) {
        std::string limit = "8";
        limit.append(static_cast<std::size_t>(valueBits(layout) / 4 - 1), '0');
        return refuse("Step", keyValue("Step", settings.step) + " wraps Count round its " +
                                  std::to_string(std::min<int64_t>(layout.byteCount, 8)) +
                                  " bytes and counts back, so serials would repeat; a Step "
                                  "must stay below " +
                                  limit);
    }
    return std::nullopt;
}

// The image must hold the record's blank value where the code will go, so that a firmware
// that already uses those bytes is caught.
Refusal checkAreaBlank(const RollingCodeSettings& settings, const ChipRecord& record,
                       const RollingCodeLayout& layout, const FirmwareImage& image) {
    // Runs only when an image is passed, which checkRollingCodeFile does and readChecked does not;
    // the offset lies in the image because checkAddress ran first.
    const uint8_t blank = record.rollingCodeBlank;
    const auto begin = image.data.begin() + layout.offset;
    if (std::all_of(begin, begin + layout.byteCount, [blank](uint8_t b) { return b == blank; }))
        return std::nullopt;
    char blankText[8];
    std::snprintf(blankText, sizeof blankText, "%02X", blank);
    return refuse("Address",
                  keyValue("Address", settings.addressText) +
                      ": the firmware has data in the rolling code's bytes (image bytes " +
                      hex(static_cast<uint64_t>(layout.offset)) + "-" +
                      hex(static_cast<uint64_t>(layout.offset + layout.byteCount - 1)) +
                      ", which must all be " + blankText + ")");
}

std::string hexDigits(uint64_t value) {
    std::string text;
    do {
        text.insert(text.begin(), "0123456789abcdef"[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    return text;
}

// Only pads: a text longer than digits comes back whole, which nextCountText relies on to keep its
// extra digit.
std::string padded(std::string text, int64_t digits) {
    if (static_cast<int64_t>(text.size()) < digits) {
        text.insert(0, static_cast<std::size_t>(digits) - text.size(), '0');
    }
    return text;
}

// The next Count as stored: the exact sum, never wrapped. Past the code's range it has
// one digit more than the range holds, which the check then refuses.
std::string nextCountText(uint64_t value, uint64_t step, int64_t digits) {
    const uint64_t sum = value + step;
    // In unsigned arithmetic the sum is below value only when it wrapped past 2^64; for a 2-byte
    // code, FFFF plus 1 is 10000 with no wrap, kept at five digits.
    if (sum >= value) return padded(hexDigits(sum), digits);
    // Wrapped, the 64 low bits are padded to 16 digits under a leading 1: FFFFFFFFFFFFFFFF plus 2
    // gives 1 followed by 0000000000000001.
    return padded("1" + padded(hexDigits(sum), kMaxValueDigits), digits);  // the 65th bit
}

// Bytes beyond the eighth are the zero high bytes of the 64-bit value.
void writeRollingValue(uint64_t value, const RollingCodeLayout& layout, FirmwareImage& image) {
    // Lowest byte first at the offset: Count 1234 in a 2-byte code is written as 34 12.
    for (int64_t k = 0; k < layout.byteCount; ++k) {
        image.data[static_cast<std::size_t>(layout.offset + k)] = static_cast<uint8_t>(value);
        value >>= 8;
    }
}

// What a serial takes, once the file's settings passed the check.
struct CheckedCode {
    RollingCodeLayout layout;
    uint64_t count = 0;
    uint64_t step = 0;
};

// The file read and checked without the area content; the refusal text in `error`.
std::optional<CheckedCode> readChecked(const std::filesystem::path& file, uint32_t recordIndex,
                                       std::string& error) {
    // The file is read afresh on each call, and a file that is gone is an error here rather than
    // read as empty.
    const IniFile ini = IniFile::load(file);
    if (!ini.exists()) {
        error = utf8Of(file) + ": the file is gone (it was there when the firmware was loaded)";
        return std::nullopt;
    }
    const RollingCodeSettings settings = readRollingCodeFile(ini);
    if (const Refusal refusal = checkRollingCodeSettings(settings, recordIndex, nullptr)) {
        error = rollingCodeRefusalText(file, *refusal);
        return std::nullopt;
    }
    CheckedCode code;
    // The checks passed, so the record index is in the table, the layout exists and Count and Step
    // parse; the dereferences rely on that.
    code.layout = *rollingCodeLayoutFor(kChipRecords.at(recordIndex), settings);
    code.count = *parseRollingValue(settings.count);
    code.step = *parseRollingValue(settings.step);
    return code;
}

}  // namespace

std::filesystem::path rollingCodeFilePath(const std::filesystem::path& firmwarePath) {
    return firmwarePath.parent_path() / pathFromUtf8(utf8Of(firmwarePath.stem()) + ".INI");
}

NameLookup findRollingCodeFile(const std::filesystem::path& firmwarePath) {
    const std::filesystem::path exact = rollingCodeFilePath(firmwarePath);
    NameLookup lookup = lookupNameNoCase(exact.parent_path(), utf8Of(exact.filename()));
    // With no file in any spelling the exact name is kept, so callers still have a path to report;
    // an ambiguous lookup keeps an empty path.
    if (lookup.path.empty() && !lookup.ambiguous()) lookup.path = exact;
    return lookup;
}

std::string ambiguousRollingCodeMessage(const NameLookup& lookup) {
    return "The rolling code file is there in several spellings (" + lookup.ambiguousSpellings +
           ") and none is exactly the firmware's name with .INI; the rolling code stays off. "
           "Keep one of them.";
}

RollingCodeSettings readRollingCodeFile(const IniFile& file) {
    RollingCodeSettings settings;
    settings.addressText = file.readString(kRollingCodeSection, "Address");
    if (!settings.addressText.empty()) {
        const std::optional<int64_t> address = parseNumberText(settings.addressText);
        // The address must be a whole number in int32_t range; outside it the text is marked as no
        // number and address stays 0.
        settings.addressIsNumber = address && *address >= INT32_MIN && *address <= INT32_MAX;
        settings.address = settings.addressIsNumber ? static_cast<int32_t>(*address) : 0;
    }
    // Both length keys are read twice: as profile numbers for the layout, and as text so
    // checkLength can tell a missing key from 0 and refuse forms the number reader takes.
    settings.wordLength = file.readInt(kRollingCodeSection, "Word_Length");
    settings.byteLength = file.readInt(kRollingCodeSection, "Byte_Length");
    settings.wordLengthText = file.readString(kRollingCodeSection, "Word_Length");
    settings.byteLengthText = file.readString(kRollingCodeSection, "Byte_Length");
    settings.count = file.readString(kRollingCodeSection, "Count");
    settings.step = file.readString(kRollingCodeSection, "Step");
    const std::vector<std::string> sections = file.sections();
    settings.hasSection = std::any_of(sections.begin(), sections.end(), [](const std::string& s) {
        return sameProfileName(s, kRollingCodeSection);
    });
    return settings;
}

RollingCodeSettings readRollingCodeFile(const std::filesystem::path& file) {
    return readRollingCodeFile(IniFile::load(file));
}

const RollingCodeShape* rollingCodeShapeOf(RollingCodeUnit unit) {
    for (const auto& [known, shape] : kShapes) {
        if (known == unit) return &shape;
    }
    return nullptr;
}

std::optional<RollingCodeLayout> rollingCodeLayoutFor(const ChipRecord& record,
                                                      const RollingCodeSettings& settings) {
    const RollingCodeShape* found = rollingCodeShapeOf(record.rollingCodeUnit);
    if (found == nullptr) return std::nullopt;
    const RollingCodeShape& shape = *found;
    // units comes from readInt, so a missing or textual length gives a zero-byte layout; the
    // layout is built for any settings and the checks refuse bad ones.
    const int64_t units = shape.usesByteLength ? settings.byteLength : settings.wordLength;
    const int64_t addressScale = record.addressUnit == AddressUnit::Word16 ? 2 : 1;
    RollingCodeLayout layout;
    layout.offset = addressScale * settings.address;
    layout.byteCount = shape.bytesPerUnit * units;
    layout.digits = 2 * layout.byteCount;
    layout.boxDigits = shape.boxDigits;
    layout.boxes = units;
    return layout;
}

std::optional<uint64_t> parseRollingValue(std::string_view text) {
    if (!isHexText(text)) return std::nullopt;
    const std::size_t first = std::min(text.find_first_not_of('0'), text.size());
    const std::string_view significant = text.substr(first);
    if (significant.size() > kMaxValueDigits) return std::nullopt;
    uint64_t value = 0;
    for (const char c : significant) {
        value = (value << 4) | static_cast<uint64_t>(hexDigitValue(c));
    }
    return value;
}

// Each check relies on those before it: the address test needs a valid length, Count and Step need
// the digits, the Step range needs its parse, the blank-area test an offset inside the image. Only
// the first refusal is returned.
std::optional<RollingCodeRefusal> checkRollingCodeSettings(const RollingCodeSettings& settings,
                                                           uint32_t recordIndex,
                                                           const FirmwareImage* image) {
    const ChipRecord* record = recordAt(recordIndex);
    const std::optional<RollingCodeLayout> layout =
        record != nullptr ? rollingCodeLayoutFor(*record, settings) : std::nullopt;
    if (!layout) {
        // A chip without a rolling code has nowhere to put one.
        return refuse("", "this chip takes no rolling code");
    }
    // Checked before any key, so an empty file gets this one reason rather than Address is
    // missing.
    if (!settings.hasSection) {
        return refuse("",
                      "the file has no [Rolling Code] section (an empty file, or the section "
                      "misspelt): nothing says where the serial goes or what it is");
    }
    const RollingCodeUnit unit = record->rollingCodeUnit;
    if (Refusal r = checkLength(settings, *rollingCodeShapeOf(unit))) return r;
    if (Refusal r = checkAddress(settings, *record, *layout)) return r;
    if (Refusal r = checkValue("Count", settings.count, *layout, unit,
                               "it holds the next serial, in hexadecimal digits"))
        return r;
    if (Refusal r = checkValue("Step", settings.step, *layout, unit,
                               "it is added to Count for each serial, in hexadecimal digits"))
        return r;
    if (Refusal r = checkStepRolls(settings, *layout)) return r;
    if (image != nullptr) return checkAreaBlank(settings, *record, *layout, *image);
    return std::nullopt;
}

std::string rollingCodeRefusalText(const std::filesystem::path& file,
                                   const RollingCodeRefusal& refusal) {
    return utf8Of(file) + ": " + refusal.reason;
}

RollingCodeFileCheck checkRollingCodeFile(const std::filesystem::path& file, uint32_t recordIndex,
                                          const FirmwareImage& image) {
    RollingCodeFileCheck check;
    const IniFile ini = IniFile::load(file);
    check.found = ini.exists();
    if (!check.found) return check;
    if (const Refusal refusal =
            checkRollingCodeSettings(readRollingCodeFile(ini), recordIndex, &image)) {
        check.refusal = rollingCodeRefusalText(file, *refusal);
    }
    return check;
}

bool rollingCodeActiveAtStart(bool embeddedMode, uint32_t recordIndex, bool checkMark,
                              bool fileCheckPassed) {
    const ChipRecord* record = recordAt(recordIndex);
    const bool takesCode = record != nullptr && record->rollingCodeUnit != RollingCodeUnit::None;
    // All four must hold: not embedded mode, a chip with a rolling-code unit, checkMark set and
    // the file check passed.
    return !embeddedMode && takesCode && checkMark && fileCheckPassed;
}

// Puts the current Count into the image without advancing it or taking the lock; returns the
// refusal text, or nullopt on success.
std::optional<std::string> applyRollingCode(const std::filesystem::path& file, uint32_t recordIndex,
                                            FirmwareImage& image) {
    std::string error;
    const std::optional<CheckedCode> code = readChecked(file, recordIndex, error);
    if (!code) return error;
    writeRollingValue(code->count, code->layout, image);
    return std::nullopt;
}

std::filesystem::path rollingCodeLockPath(const std::filesystem::path& file) {
    std::filesystem::path lock = file;
    lock += ".lock";
    return lock;
}

std::optional<std::string> takeRollingCode(const std::filesystem::path& file, uint32_t recordIndex,
                                           FirmwareImage& image, std::string& error) {
    // The lock object stays in scope until return, so the read, the check and the write of the
    // next Count all happen while it is held.
    const std::optional<ExclusiveFileLock> lock =
        ExclusiveFileLock::acquire(rollingCodeLockPath(file), error);
    if (!lock) return std::nullopt;
    removeStaleTemporaries(file);
    const std::optional<CheckedCode> code = readChecked(file, recordIndex, error);
    if (!code) return std::nullopt;
    const std::string next = nextCountText(code->count, code->step, code->layout.digits);
    // Count is advanced in the file before the image gets the serial: when the write fails the
    // image is left unchanged.
    if (!writeProfileString(file, kRollingCodeSection, "Count", next, error)) return std::nullopt;
    writeRollingValue(code->count, code->layout, image);
    // The serial given out, as lower-case digits padded to the code's width: Count 2a in a 2-byte
    // code gives 002a.
    return padded(hexDigits(code->count), code->layout.digits);
}

bool advanceRollingCode(const std::filesystem::path& file, uint32_t recordIndex,
                        std::string& error) {
    const ChipRecord* record = recordAt(recordIndex);
    // Default settings only ask whether the chip's unit has a shape; the lengths do not matter for
    // that.
    if (record == nullptr || !rollingCodeLayoutFor(*record, RollingCodeSettings{}))
        return true;  // no rolling code for this chip: Count stays as it is
    const std::optional<ExclusiveFileLock> lock =
        ExclusiveFileLock::acquire(rollingCodeLockPath(file), error);
    if (!lock) return false;
    removeStaleTemporaries(file);
    const std::optional<CheckedCode> code = readChecked(file, recordIndex, error);
    if (!code) return false;
    const std::string next = nextCountText(code->count, code->step, code->layout.digits);
    return writeProfileString(file, kRollingCodeSection, "Count", next, error);
}

}  // namespace kzisp
