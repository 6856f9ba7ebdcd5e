// The rolling code: a serial number kept in an INI file beside the firmware file, written
// into the image before each run and advanced after each successful one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "catalogue/chip_catalogue.h"
#include "image/firmware_image.h"
#include "settings/ini_file.h"
#include "settings/name_lookup.h"

namespace kzisp {

inline constexpr std::string_view kRollingCodeSection = "Rolling Code";
inline constexpr std::string_view kRollingCodeMessage =
    "The format of Rolling Code (.INI) has some question !!!";

struct RollingCodeSettings {
    int32_t address = 0;          // from Address: decimal, or hexadecimal after "0x"
    int32_t wordLength = 0;       // Word_Length
    int32_t byteLength = 0;       // Byte_Length
    std::string count;            // Count: hexadecimal digits, no prefix
    std::string step;             // Step: hexadecimal digits, no prefix
    std::string addressText;      // Address as written
    bool addressIsNumber = true;  // false when Address holds something that is no number
    // As written, for the check: the number readers above take "2x" for 2 and "" for 0.
    std::string wordLengthText;
    std::string byteLengthText;
    bool hasSection = false;  // the file has a [Rolling Code] section
};

// The firmware file's folder and name without its extension, then ".INI":
// /fw/board.QFW gives /fw/board.INI.
std::filesystem::path rollingCodeFilePath(const std::filesystem::path& firmwarePath);

// The rolling-code file as it is found beside the firmware: the ".INI" name without regard
// to case (board.ini, Board.Ini), the exact spelling first. Its path is
// rollingCodeFilePath's when there is no such file; it is empty, and the spellings are
// named, when several differ only in case and none is exact.
NameLookup findRollingCodeFile(const std::filesystem::path& firmwarePath);

// What the user is told when findRollingCodeFile finds several spellings.
std::string ambiguousRollingCodeMessage(const NameLookup& lookup);

RollingCodeSettings readRollingCodeFile(const IniFile& file);
RollingCodeSettings readRollingCodeFile(const std::filesystem::path& file);

// How a rolling code of one unit is written: the length key, its unit and the dialog's boxes.
struct RollingCodeShape {
    int64_t bytesPerUnit;  // image bytes per unit of the length key
    int32_t boxDigits;     // w
    bool usesByteLength;   // Byte_Length rather than Word_Length
    const char* unit;      // what the length counts
};

// Null for RollingCodeUnit::None: the chip takes no rolling code.
const RollingCodeShape* rollingCodeShapeOf(RollingCodeUnit unit);

// Where the rolling code sits for one chip, from the lengths in the file.
struct RollingCodeLayout {
    int64_t offset = 0;     // image offset of the first (least significant) byte
    int64_t byteCount = 0;  // B
    int64_t digits = 0;     // D: hexadecimal digits of Count and Step
    int32_t boxDigits = 0;  // w: digits per dialog box
    int64_t boxes = 0;      // N
};

// nullopt for a chip that takes no rolling code.
std::optional<RollingCodeLayout> rollingCodeLayoutFor(const ChipRecord& record,
                                                      const RollingCodeSettings& settings);

// Count or Step as a number: hexadecimal digits only, at most 16 significant ones; the
// empty text is 0. nullopt for anything else.
std::optional<uint64_t> parseRollingValue(std::string_view text);

// Why a rolling-code file gives no serial: the key at fault ("" for the file as a whole)
// and a sentence that names it with its value and says what is wrong.
struct RollingCodeRefusal {
    std::string key;
    std::string reason;
};

// The one check of a rolling-code file's settings for the chip of `recordIndex`, shared by
// the window and the command line: the section, the length, Address (a number, its bytes
// inside what the chip is programmed with), Count (hexadecimal digits that fit the
// length and 64 bits) and Step (the same, not zero, and below half the code's range, so
// that adding it never wraps round and counts back). With `image` the code's bytes must
// also be blank there, as the firmware leaves them; without, they are not looked at (at
// Start they hold the last serial). nullopt: a serial can be taken.
std::optional<RollingCodeRefusal> checkRollingCodeSettings(const RollingCodeSettings& settings,
                                                           uint32_t recordIndex,
                                                           const FirmwareImage* image);

// "FILE: reason": a refusal as the window's log and the command line give it.
std::string rollingCodeRefusalText(const std::filesystem::path& file,
                                   const RollingCodeRefusal& refusal);

// A rolling-code file checked for one chip and image.
struct RollingCodeFileCheck {
    bool found = false;   // the file exists; without it the rolling code is simply off
    std::string refusal;  // rollingCodeRefusalText, or empty when a serial can be taken
    bool usable() const { return found && refusal.empty(); }
};

// Run after a firmware file has been loaded for the chip of `recordIndex` (and by the
// command line before its first device): checkRollingCodeSettings with the loaded image.
// The result is the rolling code's "file checked" flag; the controller keeps it for
// RollingCodeActiveAtStart. The window shows kRollingCodeMessage for a refusal and adds
// the reason to its log; the command line prints both.
RollingCodeFileCheck checkRollingCodeFile(const std::filesystem::path& file, uint32_t recordIndex,
                                          const FirmwareImage& image);

// RollingCodeEnabled at Start: only in file mode, for a chip that takes one, when the Enable
// Rolling Code box is ticked AND the last firmware load passed the check. A tick left over
// from an earlier firmware whose file failed the check does not count. The check's flag
// is kept apart from RollingCodeEnabled, which this result replaces at every Start.
bool rollingCodeActiveAtStart(bool embeddedMode, uint32_t recordIndex, bool checkMark,
                              bool fileCheckPassed);

// Writes the B lowest bytes of Count, least significant first, at the chip's offset.
// The file is read and checked again, so an edit since the load is caught (the area is
// not looked at): when it gives no serial any more (a Count used up, a Step set to 0 in
// the dialog, the file gone) nothing is written, the refusal text is returned, and the
// run must not start: a chip must never get a truncated or repeated serial.
std::optional<std::string> applyRollingCode(const std::filesystem::path& file, uint32_t recordIndex,
                                            FirmwareImage& image);

// After a successful run, under the file's lock: Count = Count + Step, lower-case
// hexadecimal padded to D digits, written back atomically. A sum past the code's range is
// stored as it is, one digit too long (FFFF + 1 gives 10000): the serial just used was the
// last, and the check refuses every later one rather than wrap round to a used serial.
// False with a reason when the file gives no serial or cannot be written; the file then
// keeps its old Count.
bool advanceRollingCode(const std::filesystem::path& file, uint32_t recordIndex,
                        std::string& error);

// For several updates at once (kzisp-cli): under an exclusive lock on the file's lock
// file (rollingCodeLockPath), writes Count into the image as applyRollingCode does and
// at once stores the next Count as advanceRollingCode does, so the serial is spent whether
// or not the update then succeeds, and no two threads or processes sharing the file ever
// get the same one. Returns Count padded to D digits; nullopt with the refusal text or
// the write's failure in `error`, and then neither the image nor the file is changed.
std::optional<std::string> takeRollingCode(const std::filesystem::path& file, uint32_t recordIndex,
                                           FirmwareImage& image, std::string& error);

// The lock file beside the rolling-code file: board.INI gives board.INI.lock. It is kept,
// since the INI file itself is replaced at every write and a lock on it would not hold.
// Every writer of the file takes it; the holder also clears temporary files that killed
// writers left beside the file.
std::filesystem::path rollingCodeLockPath(const std::filesystem::path& file);

}  // namespace kzisp
