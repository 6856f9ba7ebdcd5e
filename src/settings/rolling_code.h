// The rolling code: a serial number kept in an INI file beside the firmware file, written
// into the image before each run and advanced after each successful one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "image/firmware_image.h"
#include "settings/ini_file.h"
#include "settings/message_sink.h"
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

// Where the rolling code sits for one chip family, from the lengths in the file.
struct RollingCodeLayout {
    int64_t offset = 0;     // image offset of the first (least significant) byte
    int64_t byteCount = 0;  // B
    int64_t digits = 0;     // D: hexadecimal digits of Count and Step
    int32_t boxDigits = 0;  // w: digits per dialog box
    int64_t boxes = 0;      // N
};

// nullopt for a family other than 0, 1 and 2, which has no rolling code.
std::optional<RollingCodeLayout> rollingCodeLayoutFor(int32_t family,
                                                      const RollingCodeSettings& settings);

// Count or Step as a number: hexadecimal digits only, at most 16 significant ones; the
// empty text is 0. nullopt for anything else.
std::optional<uint64_t> parseRollingValue(std::string_view text);

// The family of a ChipRecord index; -1 for an index outside the table.
int32_t familyOfRecord(uint32_t recordIndex);

// Run after a firmware file has been loaded for the chip of `recordIndex`. False without a
// message when the file does not exist; false after telling the user (caption
// `appTitle`) when the area the code will occupy is not blank or lies outside the image,
// when Count or Step is no hexadecimal value of at most D digits and 64 bits, or when D
// exceeds what a profile read gives back (259 characters). The result is the rolling
// code's "file checked" flag; the controller keeps it for RollingCodeActiveAtStart.
bool checkRollingCodeFile(const std::filesystem::path& file, uint32_t recordIndex,
                          const FirmwareImage& image, MessageSink& sink, std::string_view appTitle);

// RollingCodeEnabled at Start: only in file mode, for a family-0/1/2 chip, when the Enable
// Rolling Code box is ticked AND the last firmware load passed the check. A tick left over
// from an earlier firmware whose file failed the check does not count. The check's flag
// is kept apart from RollingCodeEnabled, which this result replaces at every Start.
bool rollingCodeActiveAtStart(bool embeddedMode, uint32_t recordIndex, bool checkMark,
                              bool fileCheckPassed);

// Writes the B lowest bytes of Count, least significant first, at the family's offset.
// The file is read again, so an edit since the check is caught: when Count no longer fits
// its field (or the file is unusable) the user is told, nothing is written and the result
// is false, and the run must not start: a chip must never get a truncated serial.
bool applyRollingCode(const std::filesystem::path& file, uint32_t recordIndex, FirmwareImage& image,
                      MessageSink& sink, std::string_view appTitle);

// After a successful run: Count = Count + Step modulo 2^64, lower-case hexadecimal padded
// to D digits, written back atomically. False with a reason when Count or Step is not a
// number or the file cannot be written; the file then keeps its old Count.
bool advanceRollingCode(const std::filesystem::path& file, uint32_t recordIndex,
                        std::string& error);

// For several updates at once (kzisp-cli): under an exclusive lock on the file's lock
// file (rollingCodeLockPath), writes Count into the image as applyRollingCode does and
// at once stores Count + Step, so the serial is spent whether or not the update then
// succeeds, and no two threads or processes sharing the file ever get the same one.
// Returns Count padded to D digits; nullopt with a readable `error` when the file is
// unusable or cannot be written, and then neither the image nor the file is changed.
std::optional<std::string> takeRollingCode(const std::filesystem::path& file, uint32_t recordIndex,
                                           FirmwareImage& image, std::string& error);

// The lock file beside the rolling-code file: board.INI gives board.INI.lock. It is kept,
// since the INI file itself is replaced at every write and a lock on it would not hold.
std::filesystem::path rollingCodeLockPath(const std::filesystem::path& file);

}  // namespace kzisp
