// The catalogue's data. Every value here is what a chip's boot loader expects; a wrong
// digit sends the wrong layout or identity to a real device, so the tests check the
// tables' cross-references rather than trusting them.
#include <optional>

#include "catalogue/chip_catalogue.h"
#include "catalogue/device_defaults.h"

namespace kzisp {

const std::array<ChipNameEntry, kChipNameCount> kChipNames{{
    {0, "KZM30220"},    {0, "KZM303300"},   {0, "KZM304400"},   {0, "KZM30550"},
    {0, "KZM306600"},   {0, "KZM30770"},    {1, "KZM31100"},    {1, "KZM313200"},
    {1, "KZM31430"},    {2, "KZM31650"},    {2, "KZM317600"},   {2, "KZM31870"},
    {3, "KZM30220B"},   {3, "KZM303300B"},  {3, "KZM304400B"},  {3, "KZM30550B"},
    {3, "KZM306600B"},  {3, "KZM30770B"},   {4, "KZM31100B"},   {4, "KZM312100B"},
    {4, "KZM313200B"},  {4, "KZM31430B"},   {5, "KZM31870B"},   {6, "KZM325300"},
    {7, "KZM30990C"},   {8, "KZM30880D"},   {9, "KZR3055x"},    {10, "KZR3033x"},
    {11, "KZR3011x"},   {12, "KZM323100B"}, {12, "KZM320900B"}, {12, "KZM319800B"},
    {12, "KZM322000B"}, {13, "KZR3088x"},   {14, "KZR3055xB"},  {15, "KZM30880F"},
    {16, "KZM32640"},   {17, "KZR31100"},   {18, "KZR31210"},
}};

// Columns: name, index, version address, image length, checksum length, code option
// address, security mask, erase-wait factor, X'tal mask, blank checksum, erase count,
// packet count, erase address.
constexpr std::array<FlashLayout, kFlashLayoutCount> kFlashLayouts{{
    {"KZM30110", 0, 0x200C, 0x5100, 0x4000, 0x27FC, 0x0042, 0x27FF, 0x0030, 0xB0B0, 0x0040, 0x07FE,
     0},
    {"KZM30110", 1, 0x200C, 0x5100, 0x3F00, 0x27FC, 0x0042, 0x27FF, 0x0030, 0xB1B0, 0x003F, 0x07DE,
     0},
    {"KZM30990", 2, 0x0F8C, 0x2900, 0x1F00, 0x13FC, 0x0002, 0x0000, 0x0030, 0xD21F, 0x001F, 0x03DE,
     0},
    {"KZM30990", 3, 0x0F8C, 0x2900, 0x1E00, 0x13FC, 0x0002, 0x0000, 0x0030, 0xD31F, 0x001E, 0x03BE,
     0},
    {"KZM31540", 4, 0x288C, 0x6100, 0x5000, 0x2FFC, 0x0002, 0x2FFF, 0x0030, 0xA138, 0x0050, 0x09FE,
     0},
    {"KZM30110B", 5, 0x200C, 0x5100, 0x3F00, 0x27FC, 0x0042, 0x27FF, 0x0030, 0xB1B0, 0x003F, 0x07DE,
     0},
    {"KZM30990B", 6, 0x0F8C, 0x2900, 0x1E00, 0x13FC, 0x0002, 0x0000, 0x0030, 0xD31F, 0x001E, 0x03BE,
     0},
    {"KZM31540B", 7, 0x288C, 0x6100, 0x5000, 0x2FFC, 0x0002, 0x2FFF, 0x0030, 0xA138, 0x0050, 0x09FE,
     0},
    {"KZM325300", 8, 0x3A8C, 0x8100, 0x7400, 0x3FFC, 0x0002, 0x3FFF, 0x00E0, 0x8542, 0x0074, 0x0E7F,
     0},
    {"KZM30990C", 9, 0x0F8C, 0x2900, 0x1E00, 0x13FC, 0x0002, 0x0000, 0x0030, 0xD31F, 0x001E, 0x03BE,
     0},
    {"KZM30880D", 10, 0x0D10, 0x2100, 0x1A00, 0x0FFC, 0x0002, 0x0000, 0x0000, 0xD69D, 0x000C,
     0x033E, 0},
    {"KZM30880D", 11, 0x0D10, 0x2100, 0x1A00, 0x0FFC, 0x0002, 0x0000, 0x0000, 0xD69D, 0x000C,
     0x033E, 0},
    {"KZR30770", 12, 0x0000, 0x10000, 0x0200, 0x0000, 0x0000, 0x0002, 0x0000, 0x8000, 0x0040,
     0x0400, 0},
    {"KZR30440", 13, 0x0000, 0x8000, 0x0100, 0x0000, 0x0000, 0x0001, 0x0000, 0xC000, 0x0020, 0x0200,
     0},
    {"KZR30220", 14, 0x0000, 0x4000, 0x0100, 0x0000, 0x0000, 0x0001, 0x0000, 0xE000, 0x0010, 0x0100,
     0},
    {"KZM323100B", 15, 0x3C10, 0x8100, 0x7600, 0x3FFC, 0x0002, 0x3FFF, 0x0030, 0x7ACC, 0x003A,
     0x01D8, 0},
    {"KZR30990", 16, 0x7801, 0x7800, 0x00F0, 0x0000, 0x0000, 0x0000, 0x0000, 0x8000, 0x01E0, 0x01E0,
     0},
    {"KZR30660B", 17, 0x0000, 0x10000, 0x0200, 0x0000, 0x0000, 0x0000, 0x0000, 0x8000, 0x0400,
     0x0400, 0},
    {"KZM30880F", 18, 0x0D10, 0x2100, 0x1A00, 0x0FFC, 0x0002, 0x0000, 0x0000, 0xD69D, 0x000C,
     0x033E, 0},
    {"KZM32640", 19, 0x3004, 0x4000, 0x3000, 0x3FFB, 0x0002, 0x0000, 0x0000, 0xD000, 0x00C0, 0x00C0,
     0},
    {"KZR31100", 20, 0x0D10, 0x20000, 0x0400, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0080,
     0x0800, 0},
    {"KZR31210", 21, 0x0D10, 0x40000, 0x0800, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0100,
     0x1000, 0},
}};

// Erase step delay, packet delay (ms).
const std::array<ChipTiming, kChipTimingCount> kChipTimings{{
    {17, 1},
    {50, 1},
    {11, 1},
    {30, 1},
    {38, 1},
    {11, 8},
    {11, 2},
}};

namespace {

// Most boot loaders take the request AA 55 A5 5A FF 00 33 CC and keep erased flash at 0xFF.
constexpr uint8_t kBootCc = 0xCC;
constexpr uint8_t kBoot81 = 0x81;
constexpr uint8_t kErasedFF = 0xFF;
constexpr uint8_t kErased00 = 0x00;

constexpr Family64Traits kNotFamily64{false, 0, SecurityWrite::None, 0};
constexpr Family64Traits kErasesThenSecures{true, 0, SecurityWrite::AfterProgramming, 0xFFFF};
constexpr Family64Traits kSecuresOnceAfterProgramming{
    false, 20, SecurityWrite::AfterProgrammingUnlessSecured, 0x0000};
constexpr Family64Traits kSecuresBeforeProgramming{false, 20, SecurityWrite::BeforeProgramming,
                                                   0x0000};

// KZM30880D (from revision 1): erases the chip and rewrites the whole page.
constexpr TemplatePageRewrite kWholePageRewrite{true, true, 0xFE, 0x01, 0x70, 0x1F};
// KZM30880F: programs without a chip erase and writes only the code option words.
constexpr TemplatePageRewrite kCodeOptionWordsRewrite{false, false, 0x84, 0x7B, 0xF0, 0x0F};

using Cmd = BootLoaderCommands;
using Check = DeviceCheck;
using Seq = ProgrammingSequence;

constexpr SequenceChoice always(ProgrammingSequence sequence) {
    return {sequence, sequence};
}
constexpr SequenceChoice whenEqual(ProgrammingSequence sequence) {
    return {sequence, ProgrammingSequence::None};
}
constexpr SequenceChoice kUnsupported{ProgrammingSequence::None, ProgrammingSequence::None};

// What a kind of chip's firmware looks like: the family number shown for it, the file
// format, the address unit, the rolling code's unit, what a loaded image holds where the
// rolling code goes (none: the record's blank fill, as HEX and BIN loads leave it), and the
// largest image an embedded package may carry.
struct FirmwareKind {
    int32_t familyNumber;
    FirmwareFormat format;
    AddressUnit addressUnit;
    RollingCodeUnit rollingCodeUnit;
    std::optional<uint8_t> rollingCodeBlank;
    uint32_t embeddedImageLimit;
};

// The KZM chips: QFW files and 16-bit program words.
constexpr FirmwareKind kQfwWords{
    0, FirmwareFormat::Qfw, AddressUnit::Word16, RollingCodeUnit::Word16, 0x00, 0x8400};
// The KZR chips: HEX or BIN, byte addresses, the rolling code in 32-bit words; an embedded
// image may fill the whole image buffer (256 KiB), which is sized for them.
constexpr FirmwareKind kHexWords32{
    1, FirmwareFormat::HexOrBin, AddressUnit::Byte, RollingCodeUnit::Word32, std::nullopt, 0x40000};
// KZM32640: HEX or BIN, byte addresses, the rolling code in bytes.
constexpr FirmwareKind kHexBytes{
    2, FirmwareFormat::HexOrBin, AddressUnit::Byte, RollingCodeUnit::Byte, 0xFF, 0x3000};

// One row of the record table as written below; the kind's columns are spread into the
// record's named properties.
struct RecordRow {
    const char* name;
    FirmwareKind kind;
    uint16_t pid;
    uint8_t familyByte;
    uint8_t chipByte;
    uint8_t revision;
    uint8_t baseLayoutIndex;
    int32_t timingIndex;
    int32_t reportSize;
    BootLoaderCommands commands;
    uint16_t dataStartAddress;
    uint8_t bootRequestLastByte;
    uint8_t blankFill;
    Family64Traits family64;
    const TemplatePageRewrite* templatePageRewrite;
    DeviceCheck deviceCheck;
    std::array<SequenceChoice, 2> sequenceByRevision;
};

// Name, firmware kind, PID, family byte, chip byte, revision, base layout, timing, report size,
// command set, data start address, boot request's last byte, blank fill, 64-byte family
// traits, code option page rewrite; device check, and the sequence for revisions 0 and 1.
// Records 9 to 11 are one boot loader; the revision a device must report is what tells
// them apart.
// clang-format off
constexpr std::array<RecordRow, kChipRecordCount> kRecordRows{{
    {"KZM30110", kQfwWords, 0x7300, 0x00, 0x01, 0, 0, 0, 8, Cmd::FirstSet, 8, kBootCc, kErasedFF,
     kNotFamily64, nullptr, Check::VersionEqualOrBlank,
     {always(Seq::EraseWriteVerifyWithXtalCheck), whenEqual(Seq::EraseWriteVerifyWithXtalCheck)}},
    {"KZM30990", kQfwWords, 0x7400, 0x00, 0x02, 0, 2, 2, 8, Cmd::FirstSet, 8, kBootCc, kErasedFF,
     kNotFamily64, nullptr, Check::VersionEqualOrBlank,
     {always(Seq::EraseWriteVerify), whenEqual(Seq::EraseWriteVerifyWithoutEncryption)}},
    {"KZM31540", kQfwWords, 0x7500, 0x00, 0x03, 0, 4, 3, 8, Cmd::FirstSet, 8, kBootCc, kErasedFF,
     kNotFamily64, nullptr, Check::VersionEqual,
     {always(Seq::EraseWriteVerifyWithXtalCheck), kUnsupported}},
    {"KZM30110B", kQfwWords, 0x7600, 0x00, 0x04, 0, 5, 0, 8, Cmd::FirstSet, 8, kBootCc, kErasedFF,
     kNotFamily64, nullptr, Check::VersionEqualOrBlank,
     {always(Seq::EraseWriteVerifyWithXtalCheck), kUnsupported}},
    {"KZM30990B", kQfwWords, 0x7700, 0x00, 0x05, 0, 6, 2, 8, Cmd::FirstSet, 8, kBootCc, kErasedFF,
     kNotFamily64, nullptr, Check::VersionEqualOrBlank,
     {SequenceChoice{Seq::EraseWriteVerifyWithoutEncryption, Seq::EraseWriteVerify}, kUnsupported}},
    {"KZM31540B", kQfwWords, 0x7500, 0x00, 0x06, 0, 7, 3, 8, Cmd::FirstSet, 8, kBootCc, kErasedFF,
     kNotFamily64, nullptr, Check::VersionEqual,
     {always(Seq::EraseWriteVerifyWithXtalCheck), kUnsupported}},
    {"KZM324200", kQfwWords, 0x75F0, 0x00, 0x07, 0, 8, 4, 8, Cmd::SecondSet, 4, kBoot81, kErasedFF,
     kNotFamily64, nullptr, Check::VersionEqualRefusingPid7509,
     {always(Seq::EraseWriteVerifyWithXtalCheck), kUnsupported}},
    {"KZM30990C", kQfwWords, 0x7700, 0x00, 0x08, 0, 9, 2, 8, Cmd::FirstSet, 8, kBootCc, kErasedFF,
     kNotFamily64, nullptr, Check::VersionEqualOrBlank,
     {SequenceChoice{Seq::EraseWriteVerifyWithoutEncryption, Seq::EraseWriteVerify}, kUnsupported}},
    {"KZM30880D", kQfwWords, 0x7800, 0x00, 0x09, 0, 10, 2, 8, Cmd::FirstSet, 8, kBootCc, kErasedFF,
     kNotFamily64, &kWholePageRewrite, Check::VersionPrefix,
     {always(Seq::EraseWriteVerifyKeepingCodeOption), always(Seq::TemplatePageRewrite)}},
    {"KZR30770", kHexWords32, 0x7900, 0x20, 0x01, 3, 12, 2, 64, Cmd::FirstSetLongForms, 0, kBootCc, kErasedFF,
     kErasesThenSecures, nullptr, Check::SecurityGroup, {always(Seq::Family64), kUnsupported}},
    {"KZR30440", kHexWords32, 0x7900, 0x20, 0x01, 2, 13, 2, 64, Cmd::FirstSetLongForms, 0, kBootCc, kErasedFF,
     kErasesThenSecures, nullptr, Check::SecurityGroup, {always(Seq::Family64), kUnsupported}},
    {"KZR30220", kHexWords32, 0x7900, 0x20, 0x01, 1, 14, 2, 64, Cmd::FirstSetLongForms, 0, kBootCc, kErasedFF,
     kErasesThenSecures, nullptr, Check::SecurityGroup, {always(Seq::Family64), kUnsupported}},
    {"KZM323100B", kQfwWords, 0x7B00, 0x00, 0x0A, 0, 15, 0, 64, Cmd::FirstSet, 0, kBootCc, kErasedFF,
     kNotFamily64, nullptr, Check::VersionPrefixFromZeroProgress,
     {always(Seq::ImagePageRewrite), kUnsupported}},
    {"KZR30990", kHexWords32, 0x7010, 0x20, 0x02, 0, 16, 5, 64, Cmd::FirstSetLongForms, 0, kBootCc, kErased00,
     kSecuresOnceAfterProgramming, nullptr, Check::SecurityGroup,
     {always(Seq::Family64), kUnsupported}},
    {"KZR30660B", kHexWords32, 0x7040, 0x20, 0x03, 0, 17, 5, 64, Cmd::FirstSetLongForms, 0, kBootCc,
     kErased00, kSecuresBeforeProgramming, nullptr, Check::SecurityGroup,
     {always(Seq::Family64), kUnsupported}},
    {"KZM30880F", kQfwWords, 0x7050, 0x00, 0x0B, 0, 18, 2, 8, Cmd::FirstSet, 8, kBootCc, kErasedFF,
     kNotFamily64, &kCodeOptionWordsRewrite, Check::VersionPrefix,
     {always(Seq::TemplatePageRewrite), kUnsupported}},
    {"KZM32640", kHexBytes, 0x7110, 0x00, 0x0C, 0, 19, 6, 64, Cmd::FirstSet, 0, kBootCc, kErasedFF,
     kNotFamily64, nullptr, Check::VersionPrefixAtByteAddress,
     {always(Seq::CodeOptionBlock), kUnsupported}},
    {"KZR31100", kHexWords32, 0x7120, 0x20, 0x03, 0, 20, 5, 64, Cmd::FirstSetLongForms, 0, kBootCc, kErasedFF,
     kErasesThenSecures, nullptr, Check::SecurityGroup, {always(Seq::Family64), kUnsupported}},
    {"KZR31210", kHexWords32, 0x7140, 0x20, 0x03, 0, 21, 5, 64, Cmd::FirstSetLongForms, 0, kBootCc, kErasedFF,
     kErasesThenSecures, nullptr, Check::SecurityGroup, {always(Seq::Family64), kUnsupported}},
}};
// clang-format on

constexpr ChipRecord makeRecord(const RecordRow& row, uint32_t id) {
    return ChipRecord{row.name,
                      id,
                      row.kind.familyNumber,
                      row.kind.format,
                      row.kind.addressUnit,
                      row.kind.rollingCodeUnit,
                      row.kind.rollingCodeBlank.value_or(row.blankFill),
                      row.kind.embeddedImageLimit,
                      kVendorId,
                      row.pid,
                      row.familyByte,
                      row.chipByte,
                      0,
                      row.revision,
                      row.baseLayoutIndex,
                      row.timingIndex,
                      row.deviceCheck,
                      row.reportSize,
                      row.commands,
                      row.dataStartAddress,
                      row.bootRequestLastByte,
                      row.blankFill,
                      row.family64,
                      row.templatePageRewrite,
                      row.sequenceByRevision};
}

constexpr std::array<ChipRecord, kChipRecordCount> makeRecords() {
    std::array<ChipRecord, kChipRecordCount> records{};
    for (uint32_t i = 0; i < kChipRecordCount; ++i) records[i] = makeRecord(kRecordRows[i], i);
    return records;
}

}  // namespace

constexpr std::array<ChipRecord, kChipRecordCount> kChipRecords = makeRecords();

}  // namespace kzisp
