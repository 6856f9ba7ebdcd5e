// The device check that compares the image's version with the chip's, and what all device
// checks share: the boot request and the one choice of the layout and the sequence.
#include "engine/device_check.h"

#include <algorithm>
#include <array>
#include <span>

#include "bytes/hex_text.h"
#include "bytes/little_endian.h"
#include "catalogue/chip_catalogue.h"
#include "catalogue/device_defaults.h"
#include "engine/device_check_table.h"
#include "engine/job_run.h"
#include "engine/programming_steps.h"
#include "engine/sequences.h"
#include "hid/hid_device.h"
#include "isp/isp_client.h"

namespace kzisp {

namespace {

// The last byte differs between boot loaders; the record has it.
constexpr std::array<uint8_t, 7> kBootRequestStart{0xAA, 0x55, 0xA5, 0x5A, 0xFF, 0x00, 0x33};
constexpr uint16_t kRefusedPid = 0x7509;

// Enters ISP mode only for command sets that need it. It then stores the 32-bit firmware version
// as four bytes in deviceVersion, which the identity check and the sequence choice read next.
bool readVersion(JobRun& run) {
    run.enterStage(RunStage::DeviceCheck);
    const CommandSet& set = commandSetOf(run.record());
    if (set.entersIspMode &&
        !run.checkStep(run.isp().enterIspMode(), set.stepName(IspStep::EnterIspMode)))
        return false;
    uint32_t version = 0;
    if (!run.checkStep(run.isp().getFirmwareVersion(set, version),
                       set.stepName(IspStep::GetFirmwareVersion)))
        return false;
    storeLe32(run.state().deviceVersion, 0, version);
    return true;
}

bool checkIdentity(JobRun& run) {
    const auto& device = run.state().deviceVersion;
    const ChipRecord& record = run.record();
    // Byte 0 must match the record's family byte and byte 1 its chip byte. Bytes 2 and 3 are left
    // to chooseRunSequence.
    if (device[0] == record.familyByte && device[1] == record.chipByte) return true;
    return run.fail("chip identity", "the device is not the chip chosen");
}

bool readImageVersion(JobRun& run, bool byteOffset) {
    const uint64_t address = run.layout().versionAddress;
    // The layout's version address is a word address unless the spec says it is a byte address, so
    // word address 0x100 reads from image offset 0x200. The 64-bit sum keeps the bounds check from
    // wrapping.
    const uint64_t offset = byteOffset ? address : 2 * address;
    auto& version = run.state().imageVersion;
    if (offset + version.size() > kFirmwareImageSize)
        return run.fail("image version", "the version address lies outside the image");
    const auto image = run.image();
    std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(offset), version.size(),
                version.begin());
    return true;
}

bool versionsEqual(const EngineState& state) {
    return state.imageVersion == state.deviceVersion;
}

bool imageIsBlank(JobRun& run, const EngineState& state) {
    const auto& image = state.imageVersion;
    // A blank image is accepted only on a device at revision 0, and only its first three version
    // bytes must be zero; the fourth is not checked.
    return run.target().revision == 0 && image[0] == 0 && image[1] == 0 && image[2] == 0;
}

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
            // Only the first two bytes are compared, so images 01 12 05 06 and 01 12 03 04 pass.
            ok = state.imageVersion[0] == state.deviceVersion[0] &&
                 state.imageVersion[1] == state.deviceVersion[1];
            break;
    }
    if (ok) return true;
    return run.fail("version check", "the image's version does not suit the device");
}

bool runVersionCheck(const VersionCheckSpec& spec, JobRun& run) {
    if (spec.progressFirst) run.setProgress(0);
    // The pair is refused only when the VID differs from kVendorId and the PID matches, so the own
    // vendor with that PID passes.
    if (spec.refusesForeignPid7509 && run.job().vid != kVendorId && run.job().pid == kRefusedPid)
        return run.fail("device IDs", "this VID/PID pair is refused");
    // Both buffers are cleared on every run, so a run that fails partway leaves no values from an
    // earlier chip.
    run.state().deviceVersion = {};
    run.state().imageVersion = {};
    // The steps run in this order and stop at the first failure. The image version comes after
    // chooseRunSequence because its address is taken from the layout that step sets.
    if (!sendBootRequest(run) || !readVersion(run) || !checkIdentity(run) ||
        !chooseRunSequence(run) || !readImageVersion(run, spec.versionAtByteAddress) ||
        !checkVersionRule(run, spec.rule))
        return false;
    // Whether the two versions are equal picks between the plan's two sequences. A null function
    // makes the run false.
    const SequenceFn sequence = chosenSequence(run, versionsEqual(run.state()));
    return sequence != nullptr && sequence(run);
}

}  // namespace

// SecurityGroup records choose by version byte 2, and every other record chooses by byte 3. For
// example, device version 01 12 03 04 picks 03 for SecurityGroup and 04 otherwise.
RevisionPlan chooseSequence(const ChipRecord& record, const std::array<uint8_t, 4>& deviceVersion) {
    const bool byByte2 = record.deviceCheck == DeviceCheck::SecurityGroup;
    return revisionPlan(record, byByte2 ? deviceVersion[2] : deviceVersion[3]);
}

bool chooseRunSequence(JobRun& run) {
    const auto& device = run.state().deviceVersion;
    RunTarget& target = run.target();
    // Both bytes are stored in the target before the plan is chosen. When the plan has no layout,
    // the target keeps its earlier layout and sequences.
    target.versionByte2 = device[2];
    target.revision = device[3];
    const RevisionPlan plan = chooseSequence(target.record, device);
    if (plan.layout == nullptr)
        return run.fail("layout selection", "the device's version has no memory layout");
    target.layout = plan.layout;
    target.sequences = plan.sequences;
    return true;
}

SequenceFn chosenSequence(JobRun& run, bool versionsEqual) {
    const SequenceChoice& choice = run.target().sequences;
    const SequenceFn function =
        sequenceFunction(versionsEqual ? choice.whenEqual : choice.otherwise);
    // The failure is reported here, but nullptr is still returned, so the caller must test it
    // before calling.
    if (function == nullptr) run.fail("revision", "the device's revision is not supported");
    return function;
}

bool sendBootRequest(JobRun& run) {
    constexpr int kBootRequestSettleMs = 10;
    run.enterStage(RunStage::BootRequest);
    // The request bytes come from the record and the job's check-device text. The device must be
    // present and accept the feature report.
    const auto bytes = bootRequestBytes(run.record(), run.job().checkDeviceCmd);
    HidDevice* device = run.job().device;
    const HidStatus sent = device != nullptr ? device->setFeature(bytes) : HidStatus{};
    if (device != nullptr && sent.ok()) {
        run.delayMs(kBootRequestSettleMs);
        return true;
    }
    // A missing device and a failed send both show the message box and fail. Only a failed send on
    // a present device adds the device's message to the reason.
    run.messageBox("Return Boot Mode Failed!!", "Error", MessageBoxButtons::Ok);
    std::string reason = "the boot request could not be sent";
    if (!sent.ok()) reason += ": " + sent.message();
    return run.fail("BootRequest", reason);
}

std::array<uint8_t, 8> bootRequestBytes(const ChipRecord& record, std::string_view checkDeviceCmd) {
    std::array<uint8_t, 8> bytes{};
    std::copy(kBootRequestStart.begin(), kBootRequestStart.end(), bytes.begin());
    // The seven fixed bytes plus the record's last byte form the default request. A checkDeviceCmd
    // that parses as eight hex bytes replaces the whole request, including the last byte.
    bytes[7] = record.bootRequestLastByte;
    // A value that is not 16 hex digits cannot be meant as bytes; the default goes.
    return hexBytes<8>(checkDeviceCmd).value_or(bytes);
}

bool isKnownDeviceCheck(DeviceCheck kind) {
    // SecurityGroup counts as known whatever the version-check table holds for it.
    return kind == DeviceCheck::SecurityGroup || versionCheckOf(kind) != nullptr;
}

bool checkDeviceAndProgram(JobRun& run) {
    const DeviceCheck kind = run.record().deviceCheck;
    // SecurityGroup records take their own path. Any other kind without a version-check spec fails
    // before any command is sent to the device.
    if (kind == DeviceCheck::SecurityGroup) return checkSecurityGroupAndProgram(run);
    const VersionCheckSpec* spec = versionCheckOf(kind);
    if (spec == nullptr) return run.fail("device check", "the chip record names no device check");
    return runVersionCheck(*spec, run);
}

}  // namespace kzisp
