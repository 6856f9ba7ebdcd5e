// The built-in knowledge of every chip kzisp can program: chip names, boot-loader
// records, flash layouts and programming delays. Every table is constant: what a run
// learns from the device belongs to the run (the engine's RunTarget), never to a record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kzisp {

struct ChipNameEntry {
    uint32_t recordIndex;
    const char* name;  // shown and compared as is (ASCII)
};

struct FlashLayout {
    const char* name;
    uint8_t index;
    uint32_t versionAddress;
    uint32_t imageLength;
    uint32_t checksumLength;
    uint32_t codeOptionAddress;  // 16-bit-word address
    uint16_t securityMask;
    uint16_t eraseWaitFactor;
    uint16_t xtalMask;
    uint16_t blankChecksum;
    uint16_t eraseCount;
    uint16_t packetCount;
    uint16_t eraseAddress;
};

struct ChipTiming {
    int32_t eraseStepDelay;  // ms
    int32_t packetDelay;     // ms
};

// The command set a chip's boot loader speaks.
enum class BootLoaderCommands : uint8_t {
    FirstSet,           // 0x01..0x09, each reply read straight after its command
    SecondSet,          // 0x20..0x2A, replies fetched by the Enable Check Data busy poll
    FirstSetLongForms,  // the 64-byte forms of the first set
};

// How the device check makes sure the device is the chosen chip and the image suits it.
enum class DeviceCheck : int32_t {
    // The chip's Get Firmware Version (after Enter ISP Mode for the second set); the image's
    // version must equal the chip's, or be blank (zero family, chip and byte 2) on a
    // revision-0 chip.
    VersionEqualOrBlank,
    VersionEqual,  // the same, but only an equal version will do
    // The same, but a device with PID 0x7509 under another vendor's ID is refused before
    // anything is sent.
    VersionEqualRefusingPid7509,
    VersionPrefix,  // only the family and chip bytes of the versions are compared
    // The same, but the progress bar goes to 0 first: the chip's sequence counts on it.
    VersionPrefixFromZeroProgress,
    VersionPrefixAtByteAddress,  // the same, with the image's version address in bytes
    // The 64-byte family: identity, revision and security group from the 64-byte Get Firmware
    // Version, with a status broadcast for every outcome; the image's version is not read.
    SecurityGroup,
};

// What programs the chip once the device check passed.
enum class ProgrammingSequence : uint8_t {
    None,  // not supported
    // Erase, write in 8-byte packets and verify, after a X'tal check against the chip's code
    // option and Set Encryption Algorithm 0; the code option follows the image where the chip
    // allows it.
    EraseWriteVerifyWithXtalCheck,
    EraseWriteVerify,                   // the same without the X'tal check
    EraseWriteVerifyWithoutEncryption,  // ... and without Set Encryption Algorithm
    EraseWriteVerifyKeepingCodeOption,  // ... and without the code option update
    // Write and verify in 8-byte packets, then rewrite the code option page from the
    // program's page template (see TemplatePageRewrite).
    TemplatePageRewrite,
    // Erase, write in 64-byte packets and verify, then rewrite the code option page from the
    // image's own last page.
    ImagePageRewrite,
    // The 64-byte family: erase, write and verify with the 64-byte forms, then the security
    // group (see Family64Traits).
    Family64,
    // The 32-byte code option block first, then write in 64-byte packets and verify.
    CodeOptionBlock,
};

// The sequence for one revision: when the image's version equals the chip's, and when the
// device check passed it otherwise (blank, or equal in the family and chip bytes only).
struct SequenceChoice {
    ProgrammingSequence whenEqual;
    ProgrammingSequence otherwise;
};

// When the 64-byte family writes the chip's security group (its code security level).
enum class SecurityWrite : uint8_t {
    None,              // the chip has no security group (not the 64-byte family)
    AfterProgramming,  // once the data verified
    // After programming, and only while the chip is at no level yet: such a chip cannot move
    // from one level to another, so one at the chosen level is programmed without the write
    // and one at the other level is refused.
    AfterProgrammingUnlessSecured,
    BeforeProgramming,  // before anything is programmed (and never after)
};

// How the sequence of the 64-byte family treats one chip.
struct Family64Traits {
    bool erasesBeforeProgramming;  // without: the chip erases while it programs
    uint8_t programSettleMs;       // wait after Enable Program, before the first packet
    SecurityWrite securityWrite;
    uint16_t openSecurityWord;  // the security word for code security level 0
};

// How a chip whose code option shares its last flash page with the boot loader's own data
// takes a new code option: the page's last 16 bytes are rebuilt from the chip's and the
// image's and written back from the program's page template. The merge keeps the bits each
// boot loader owns: tail[11] = (chip | chipOr11) & (image | imageOr11),
// tail[14] = (image | imageOr14) & (chip | chipOr14).
struct TemplatePageRewrite {
    bool erasesMainFlash;    // chip erase and blank check before programming
    bool rewritesWholePage;  // erase the page and write all of it, not only the code option
    uint8_t chipOr11;
    uint8_t imageOr11;
    uint8_t imageOr14;
    uint8_t chipOr14;
};

// How a chip's firmware comes.
enum class FirmwareFormat : uint8_t {
    Qfw,       // a QFW file that names the chip, with a password
    HexOrBin,  // Intel HEX or raw binary, with a code security level instead of a password
};

// What one chip address counts in the image.
enum class AddressUnit : uint8_t {
    Word16,  // 16-bit program words, low byte first: image offset 2 x address
    Byte,    // bytes: image offset = address
};

// What the rolling-code file's length counts, and so its key and the dialog's boxes.
enum class RollingCodeUnit : uint8_t {
    None,    // the chip takes no rolling code
    Word16,  // Word_Length in 16-bit words, 4 digits a box
    Word32,  // Word_Length in 32-bit words, 8 digits a box
    Byte,    // Byte_Length in bytes, 2 digits a box
};

struct ChipRecord {
    const char* name;
    uint32_t id;
    // The family number `kzisp-cli chips` and `inspect` show (0, 1 or 2), which the rolling
    // code's documentation names; nothing decides by it: the properties below do.
    int32_t familyNumber;
    FirmwareFormat firmwareFormat;
    AddressUnit addressUnit;
    RollingCodeUnit rollingCodeUnit;
    uint8_t rollingCodeBlank;     // what a loaded image holds where the rolling code goes
    uint32_t embeddedImageLimit;  // largest image an embedded package may carry, in bytes
    uint16_t vid;
    uint16_t pid;
    uint8_t familyByte;
    uint8_t chipByte;
    // Version bytes 2 and 3 a chip of this record reports. The records that share the 64-byte
    // family's boot loader differ only there, so that family's identity check requires them.
    uint8_t identityByte2;
    uint8_t identityRevision;
    uint8_t baseLayoutIndex;
    int32_t timingIndex;
    DeviceCheck deviceCheck;
    int32_t reportSize;  // payload bytes: 8 or 64
    // What sets the chip's boot loader apart from the others:
    BootLoaderCommands commands;
    // Chip address of the first data packet: the boot loader keeps the words below it, so
    // the image's bytes there are never written.
    uint16_t dataStartAddress;
    uint8_t bootRequestLastByte;  // of the request AA 55 A5 5A FF 00 33 xx
    uint8_t blankFill;            // erased flash reads this; image bytes no file sets get it
    Family64Traits family64;      // the 64-byte family only
    const TemplatePageRewrite* templatePageRewrite;  // null: no code option page rewrite
    // By the revision the chip reports (the 64-byte family: by version byte 2); a revision
    // beyond these is not supported.
    std::array<SequenceChoice, 2> sequenceByRevision;
};

inline constexpr std::size_t kChipNameCount = 39;
inline constexpr std::size_t kChipRecordCount = 19;
inline constexpr std::size_t kFlashLayoutCount = 22;
inline constexpr std::size_t kChipTimingCount = 7;

extern const std::array<ChipNameEntry, kChipNameCount> kChipNames;
extern const std::array<FlashLayout, kFlashLayoutCount> kFlashLayouts;
extern const std::array<ChipTiming, kChipTimingCount> kChipTimings;
extern const std::array<ChipRecord, kChipRecordCount> kChipRecords;

// Exact, case-sensitive search of the chip name list; 0 (the first record) when absent.
uint32_t lookupChipIndex(std::string_view name);

// Like LookupChipIndex, but tells an unknown name apart instead of falling back to 0.
// For front ends that must refuse a mistyped name rather than flash record 0.
bool findChipName(std::string_view name, uint32_t& recordIndex);

// What a record runs on a chip of one revision (for the 64-byte family: one version byte 2).
struct RevisionPlan {
    const FlashLayout* layout;  // the base layout plus the revision; null beyond the table
    SequenceChoice sequences;   // None beyond the record's revisions
};
RevisionPlan revisionPlan(const ChipRecord& record, uint8_t revision);

}  // namespace kzisp
