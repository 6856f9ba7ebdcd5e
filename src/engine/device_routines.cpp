// The device check every routine runs before it erases anything, and the table that says
// how the twelve routines differ and which sequence each revision runs.
#include "engine/device_routines.h"

#include <algorithm>
#include <array>
#include <span>

#include "bytes/little_endian.h"
#include "catalogue/chip_catalogue.h"
#include "catalogue/device_defaults.h"
#include "engine/job_run.h"
#include "engine/routine_table.h"
#include "engine/sequences.h"
#include "hid/hid_device_table.h"
#include "isp/isp_command.h"

namespace kzisp {

namespace {

// The request sent when checkDeviceCmd does not replace it. Record 6 sends it with only the last
// byte changed.
constexpr std::array<uint8_t, 8> kDefaultBootRequest{0xAA, 0x55, 0xA5, 0x5A,
                                                     0xFF, 0x00, 0x33, 0xCC};
constexpr uint32_t kRecordWithOwnBootByte = 6;
constexpr uint8_t kRecord6LastByte = 0x81;
// This PID is refused only when the job's VID differs from kVendorId; see runCommonChecks.
constexpr uint16_t kRefusedPid = 0x7509;

// Accepts upper and lower case. The -1 result makes BootRequestBytes drop the whole custom
// command.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Command20And21 must enter ISP mode before the firmware version can be read; every other read
// uses command 01 alone. The 32-bit word is stored at offset 0 of deviceVersion, so checkIdentity
// then compares its bytes 0 and 1.
bool readVersion(JobRun& run, VersionRead read) {
    uint32_t version = 0;
    if (read == VersionRead::Command20And21) {
        if (!run.CheckStep(run.isp().EnterISPMode_20(), "EnterISPMode_20")) return false;
        if (!run.CheckStep(run.isp().GetFirmwareVersion_21(version), "GetFirmwareVersion_21"))
            return false;
    } else if (!run.CheckStep(run.isp().GetFirmwareVersion_01(version), "GetFirmwareVersion_01")) {
        return false;
    }
    storeLe32(run.state().deviceVersion, 0, version);
    return true;
}

// Compares only the family and chip bytes. Byte 2 and the revision are left to SelectLayout and
// the revision table.
bool checkIdentity(JobRun& run) {
    const auto& device = run.state().deviceVersion;
    const ChipRecord& record = run.record();
    if (device[0] == record.familyByte && device[1] == record.chipByte) return true;
    return run.Fail("chip identity", "the device is not the chip chosen");
}

// versionAddress counts words unless byteOffset is set, so address 0x1000 reads the image at
// 0x2000. The bounds test runs before the copy, so a layout that points past the image fails
// instead of reading out of range.
bool readImageVersion(JobRun& run, bool byteOffset) {
    const uint64_t address = run.layout().versionAddress;
    const uint64_t offset = byteOffset ? address : 2 * address;
    auto& version = run.state().imageVersion;
    if (offset + version.size() > kFirmwareImageSize)
        return run.Fail("image version", "the version address lies outside the image");
    const auto image = run.image();
    std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(offset), version.size(),
                version.begin());
    return true;
}

bool versionsEqual(const EngineState& state) {
    return state.imageVersion == state.deviceVersion;
}

// By this point record.revision holds the device's byte 3, because SelectLayout wrote it earlier
// in runCommonChecks.
bool imageIsBlank(JobRun& run, const EngineState& state) {
    const auto& image = state.imageVersion;
    return run.record().revision == 0 && image[0] == 0 && image[1] == 0 && image[2] == 0;
}

// Under Prefix, an image {0x12,0x34,0,0} passes on a device that reports {0x12,0x34,5,1}. Under
// Equal, all four bytes must match.
bool checkVersionRule(JobRun& run, VersionRule rule) {
    const EngineState& state = run.state();
    bool ok = false;
    switch (rule) {
        case VersionRule::Equal:
            ok = versionsEqual(state);
            break;
        case VersionRule::EqualOrBlank:
            ok = versionsEqual(state) || imageIsBlank(run, state);
            break;
        case VersionRule::Prefix:
            ok = state.imageVersion[0] == state.deviceVersion[0] &&
                 state.imageVersion[1] == state.deviceVersion[1];
            break;
    }
    if (ok) return true;
    return run.Fail("version check", "the image's version does not suit the device");
}

// An entry applies only when its routine and revision match. kAnyRecord matches every record.
// Match::Any ignores the versions, Match::Equal needs equal versions, and any other match value
// needs the versions to differ.
bool entryApplies(const RevisionEntry& entry, int routine, JobRun& run) {
    if (entry.routine != routine || entry.revision != run.record().revision) return false;
    if (entry.record != kAnyRecord && static_cast<uint32_t>(entry.record) != run.record().id)
        return false;
    const bool equal = versionsEqual(run.state());
    return entry.match == Match::Any || (entry.match == Match::Equal) == equal;
}

// Entries are tried in table order and the first that applies runs. An entry for the same case
// placed later is never reached.
bool runRevisionSequence(int routine, JobRun& run) {
    for (const RevisionEntry& entry : RevisionTable()) {
        if (entryApplies(entry, routine, run)) return entry.sequence(run);
    }
    return run.Fail("revision", "the device's revision is not supported");
}

// The order of these steps matters. Both versions are cleared so that values from an earlier run
// cannot pass. The device IDs are set before the boot request. SelectLayout must run before
// readImageVersion, because the version address comes from the layout it chooses.
bool runCommonChecks(int routine, JobRun& run) {
    // DeviceRoutine has already range-checked `routine`, so this index is in bounds.
    const RoutineSpec& spec = RoutineSpecs()[static_cast<std::size_t>(routine)];
    if (spec.progressFirst) run.SetProgress(0);
    if (spec.guardsVidPid && run.job().vid != kVendorId && run.job().pid == kRefusedPid)
        return run.Fail("device IDs", "this VID/PID pair is refused");
    run.state().deviceVersion = {};
    run.state().imageVersion = {};
    run.isp().SetDeviceIds(run.job().vid, run.job().pid);
    if (!SendBootRequest(run) || !readVersion(run, spec.read) || !checkIdentity(run) ||
        !SelectLayout(run, run.state().deviceVersion[3]) ||
        !readImageVersion(run, spec.byteOffsetVersion) || !checkVersionRule(run, spec.rule))
        return false;
    return runRevisionSequence(routine, run);
}

}  // namespace

// versionByte2 and the revision are written into the record even when the index then fails. The
// sum is taken as unsigned, so base 250 plus offset 10 gives 260 rather than a wrapped 4, and that
// value is then checked against kFlashLayoutCount.
bool SelectLayout(JobRun& run, uint8_t layoutOffset) {
    const auto& device = run.state().deviceVersion;
    ChipRecord& record = run.record();
    record.versionByte2 = device[2];
    record.revision = device[3];
    const unsigned index = unsigned{record.baseLayoutIndex} + layoutOffset;
    if (index >= kFlashLayoutCount)
        return run.Fail("layout selection", "the device's version has no memory layout");
    record.layoutIndex = static_cast<uint8_t>(index);
    record.layout = &kFlashLayouts[index];
    return true;
}

// A job with no HID table fails the same way as a feature report that could not be sent.
bool SendBootRequest(JobRun& run) {
    constexpr int kBootRequestSettleMs = 10;
    const auto bytes = BootRequestBytes(run.record().id, run.job().checkDeviceCmd);
    HidDeviceTable* table = run.job().table;
    if (table != nullptr && table->setFeature(0, bytes)) {
        run.DelayMs(kBootRequestSettleMs);
        return true;
    }
    run.MessageBox("Return Boot Mode Failed!!", "Error", MessageBoxButtons::Ok);
    return run.Fail("BootRequest", "the boot request could not be sent");
}

// A valid custom command replaces all 8 bytes, record 6's own last byte included. For example,
// "0102030405060708" gives {1,2,3,4,5,6,7,8}. A string of the wrong length returns the default.
std::array<uint8_t, 8> BootRequestBytes(uint32_t recordIndex, std::string_view checkDeviceCmd) {
    std::array<uint8_t, 8> bytes = kDefaultBootRequest;
    if (recordIndex == kRecordWithOwnBootByte) bytes[7] = kRecord6LastByte;
    if (checkDeviceCmd.size() != 2 * bytes.size()) return bytes;
    std::array<uint8_t, 8> custom{};
    for (std::size_t k = 0; k < custom.size(); ++k) {
        const int high = hexDigit(checkDeviceCmd[2 * k]);
        const int low = hexDigit(checkDeviceCmd[2 * k + 1]);
        // A value that is not all hex digits cannot be meant as bytes; the default goes.
        if (high < 0 || low < 0) return bytes;
        custom[k] = static_cast<uint8_t>(high * 16 + low);
    }
    return custom;
}

// A routine whose spec reads VersionRead::Routine9 bypasses the common checks entirely and runs
// RunRoutine9 instead.
bool DeviceRoutine(int index, JobRun& run) {
    if (index < 0 || index >= kDeviceRoutineCount)
        return run.Fail("device routine", "the chip record names no device routine");
    if (RoutineSpecs()[static_cast<std::size_t>(index)].read == VersionRead::Routine9)
        return RunRoutine9(run);
    return runCommonChecks(index, run);
}

}  // namespace kzisp
