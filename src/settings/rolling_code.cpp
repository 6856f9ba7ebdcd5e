#include "settings/rolling_code.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "catalogue/chip_catalogue.h"
#include "files/file_lock.h"
#include "files/path_text.h"

namespace kzisp {

namespace {

constexpr std::size_t kMaxValueDigits = 16;  // a 64-bit value

// Families 0/1/2 in order: chip addresses in 16-bit words or bytes, and the length key.
struct FamilyShape {
    int64_t addressScale;  // image bytes per chip address
    int64_t bytesPerUnit;  // image bytes per unit of the length key
    int32_t boxDigits;     // w
    bool usesByteLength;   // Byte_Length rather than Word_Length
};
constexpr FamilyShape kFamilyShapes[] = {
    {2, 2, 4, false},
    {1, 4, 8, false},
    {1, 1, 2, true},
};

bool isHexDigit(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

uint64_t hexValue(char c) {
    if (c >= '0' && c <= '9') return static_cast<uint64_t>(c - '0');
    return static_cast<uint64_t>(std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
}

// The blank value the image holds where the code will go, so that a firmware that already
// uses those bytes is caught.
uint8_t areaBlankValue(int32_t family, uint32_t recordIndex) {
    if (family == 0) return 0x00;
    if (family == 1) return blankFillValue(recordIndex);
    return 0xFF;
}

bool layoutInsideImage(const RollingCodeLayout& layout) {
    const auto capacity = static_cast<int64_t>(kFirmwareImageSize);
    return layout.offset >= 0 && layout.byteCount >= 0 && layout.offset <= capacity &&
           layout.byteCount <= capacity - layout.offset;
}

// A Count of more digits than a profile read keeps would come back cut, losing its low
// digits; such a length is refused rather than advanced into a wrong value.
bool digitsReadBack(const RollingCodeLayout& layout) {
    return layout.digits >= 0 && layout.digits <= static_cast<int64_t>(kProfileValueLimit);
}

bool valueFits(std::string_view text, int64_t digits) {
    return static_cast<int64_t>(text.size()) <= digits && parseRollingValue(text).has_value();
}

// Everything but the area content: at Start the area already holds the last value.
bool settingsUsable(const RollingCodeSettings& settings, const RollingCodeLayout& layout) {
    return settings.addressIsNumber && layoutInsideImage(layout) && digitsReadBack(layout) &&
           valueFits(settings.count, layout.digits) && valueFits(settings.step, layout.digits);
}

bool areaBlank(const FirmwareImage& image, const RollingCodeLayout& layout, uint8_t blank) {
    const auto begin = image.data.begin() + layout.offset;
    return std::all_of(begin, begin + layout.byteCount, [blank](uint8_t b) { return b == blank; });
}

std::string paddedHex(uint64_t value, int64_t digits) {
    std::string text;
    do {
        text.insert(text.begin(), "0123456789abcdef"[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    if (static_cast<int64_t>(text.size()) < digits) {
        text.insert(0, static_cast<std::size_t>(digits) - text.size(), '0');
    }
    return text;
}

}  // namespace

std::filesystem::path rollingCodeFilePath(const std::filesystem::path& firmwarePath) {
    return firmwarePath.parent_path() / pathFromUtf8(utf8Of(firmwarePath.stem()) + ".INI");
}

NameLookup findRollingCodeFile(const std::filesystem::path& firmwarePath) {
    const std::filesystem::path exact = rollingCodeFilePath(firmwarePath);
    NameLookup lookup = lookupNameNoCase(exact.parent_path(), utf8Of(exact.filename()));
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
        settings.addressIsNumber = address && *address >= INT32_MIN && *address <= INT32_MAX;
        settings.address = settings.addressIsNumber ? static_cast<int32_t>(*address) : 0;
    }
    settings.wordLength = file.readInt(kRollingCodeSection, "Word_Length");
    settings.byteLength = file.readInt(kRollingCodeSection, "Byte_Length");
    settings.count = file.readString(kRollingCodeSection, "Count");
    settings.step = file.readString(kRollingCodeSection, "Step");
    return settings;
}

RollingCodeSettings readRollingCodeFile(const std::filesystem::path& file) {
    return readRollingCodeFile(IniFile::load(file));
}

std::optional<RollingCodeLayout> rollingCodeLayoutFor(int32_t family,
                                                      const RollingCodeSettings& settings) {
    if (family < 0 || family > 2) return std::nullopt;
    const FamilyShape& shape = kFamilyShapes[family];
    const int64_t units = shape.usesByteLength ? settings.byteLength : settings.wordLength;
    RollingCodeLayout layout;
    layout.offset = shape.addressScale * settings.address;
    layout.byteCount = shape.bytesPerUnit * units;
    layout.digits = 2 * layout.byteCount;
    layout.boxDigits = shape.boxDigits;
    layout.boxes = units;
    return layout;
}

std::optional<uint64_t> parseRollingValue(std::string_view text) {
    if (!std::all_of(text.begin(), text.end(), isHexDigit)) return std::nullopt;
    const std::size_t first = std::min(text.find_first_not_of('0'), text.size());
    const std::string_view significant = text.substr(first);
    if (significant.size() > kMaxValueDigits) return std::nullopt;
    uint64_t value = 0;
    for (const char c : significant) {
        value = (value << 4) | hexValue(c);
    }
    return value;
}

int32_t familyOfRecord(uint32_t recordIndex) {
    const auto& records = chipRecordDefaults();
    return recordIndex < records.size() ? records[recordIndex].family : -1;
}

bool checkRollingCodeFile(const std::filesystem::path& file, uint32_t recordIndex,
                          const FirmwareImage& image, MessageSink& sink,
                          std::string_view appTitle) {
    const IniFile ini = IniFile::load(file);
    if (!ini.exists()) return false;
    const RollingCodeSettings settings = readRollingCodeFile(ini);
    const int32_t family = familyOfRecord(recordIndex);
    const std::optional<RollingCodeLayout> layout = rollingCodeLayoutFor(family, settings);
    // A family without a rolling code has no area and takes no digits.
    const bool ok = layout ? settingsUsable(settings, *layout) &&
                                 areaBlank(image, *layout, areaBlankValue(family, recordIndex))
                           : settings.count.empty() && settings.step.empty();
    if (!ok) sink.showMessage(kRollingCodeMessage, appTitle);
    return ok;
}

bool rollingCodeActiveAtStart(bool embeddedMode, uint32_t recordIndex, bool checkMark,
                              bool fileCheckPassed) {
    const int32_t family = familyOfRecord(recordIndex);
    return !embeddedMode && family >= 0 && family <= 2 && checkMark && fileCheckPassed;
}

namespace {

// Bytes beyond the eighth are the zero high bytes of the 64-bit value.
void writeRollingValue(uint64_t value, const RollingCodeLayout& layout, FirmwareImage& image) {
    for (int64_t k = 0; k < layout.byteCount; ++k) {
        image.data[static_cast<std::size_t>(layout.offset + k)] = static_cast<uint8_t>(value);
        value >>= 8;
    }
}

}  // namespace

bool applyRollingCode(const std::filesystem::path& file, uint32_t recordIndex, FirmwareImage& image,
                      MessageSink& sink, std::string_view appTitle) {
    const RollingCodeSettings settings = readRollingCodeFile(file);
    const std::optional<RollingCodeLayout> layout =
        rollingCodeLayoutFor(familyOfRecord(recordIndex), settings);
    if (!layout || !settingsUsable(settings, *layout)) {
        sink.showMessage(kRollingCodeMessage, appTitle);
        return false;
    }
    writeRollingValue(parseRollingValue(settings.count).value_or(0), *layout, image);
    return true;
}

std::filesystem::path rollingCodeLockPath(const std::filesystem::path& file) {
    std::filesystem::path lock = file;
    lock += ".lock";
    return lock;
}

std::optional<std::string> takeRollingCode(const std::filesystem::path& file, uint32_t recordIndex,
                                           FirmwareImage& image, std::string& error) {
    const std::optional<ExclusiveFileLock> lock =
        ExclusiveFileLock::acquire(rollingCodeLockPath(file), error);
    if (!lock) return std::nullopt;
    const RollingCodeSettings settings = readRollingCodeFile(file);
    const std::optional<RollingCodeLayout> layout =
        rollingCodeLayoutFor(familyOfRecord(recordIndex), settings);
    const std::optional<uint64_t> value = parseRollingValue(settings.count);
    const std::optional<uint64_t> step = parseRollingValue(settings.step);
    if (!layout || !settingsUsable(settings, *layout) || !value || !step ||
        !digitsReadBack(*layout)) {
        error = std::string(kRollingCodeMessage) + " (" + utf8Of(file) + ")";
        return std::nullopt;
    }
    const std::string next = paddedHex(*value + *step, layout->digits);
    if (!writeProfileString(file, kRollingCodeSection, "Count", next, error)) return std::nullopt;
    writeRollingValue(*value, *layout, image);
    return paddedHex(*value, layout->digits);
}

bool advanceRollingCode(const std::filesystem::path& file, uint32_t recordIndex,
                        std::string& error) {
    const RollingCodeSettings settings = readRollingCodeFile(file);
    const std::optional<RollingCodeLayout> layout =
        rollingCodeLayoutFor(familyOfRecord(recordIndex), settings);
    if (!layout) return true;  // no rolling code for this family: Count stays as it is
    const std::optional<uint64_t> value = parseRollingValue(settings.count);
    const std::optional<uint64_t> step = parseRollingValue(settings.step);
    if (!value || !step || !digitsReadBack(*layout)) {
        error = "the rolling code file no longer holds a usable Count, Step or length";
        return false;
    }
    // Unsigned arithmetic wraps modulo 2^64.
    const std::string next = paddedHex(*value + *step, layout->digits);
    return writeProfileString(file, kRollingCodeSection, "Count", next, error);
}

}  // namespace kzisp
