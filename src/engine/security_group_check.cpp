// The 64-byte family's own device check: it reads the security group with the version,
// refuses chips it must not touch, and reports every outcome to the desktop with exactly
// one status code.
#include "bytes/little_endian.h"
#include "catalogue/chip_catalogue.h"
#include "engine/device_check.h"
#include "engine/device_check_table.h"
#include "engine/family64_status.h"
#include "engine/job_run.h"
#include "engine/programming_steps.h"
#include "engine/sequences.h"
#include "isp/isp_client.h"

namespace kzisp {

namespace {

// A chip whose security state (group bytes 2 and 3) reads 55 AA is never touched.
constexpr uint8_t kRefusedStateLow = 0x55;
constexpr uint8_t kRefusedStateHigh = 0xAA;

bool post(JobRun& run, Family64Status status) {
    run.broadcast(status);
    return false;
}

bool requestBootLoaderOrPost(JobRun& run) {
    return sendBootRequest(run) || post(run, Family64Status::BootRequestNotSent);
}

bool readVersionAndSecurity(JobRun& run) {
    run.enterStage(RunStage::DeviceCheck);
    uint32_t version = 0;
    uint32_t security = 0;
    const IspResult result = run.isp().getFirmwareVersionLong(version, security);
    if (!run.checkStep(result, commandSetOf(run.record()).stepName(IspStep::GetFirmwareVersion)))
        return post(run, Family64Status::VersionReadFailed);
    storeLe32(run.state().deviceVersion, 0, version);
    storeLe32(run.state().securityGroup, 0, security);
    return true;
}

// For this family the catalogue holds byte 2 and the revision the chip must report: the
// records sharing one boot loader differ only there.
bool checkIdentity(JobRun& run) {
    const auto& device = run.state().deviceVersion;
    const ChipRecord& record = run.record();
    if (device[0] == record.familyByte && device[1] == record.chipByte &&
        device[2] == record.identityByte2 && device[3] == record.identityRevision)
        return true;
    run.fail("chip identity", "the device is not the chip chosen");
    return post(run, Family64Status::WrongChip);
}

bool checkNotRefused(JobRun& run) {
    const auto& group = run.state().securityGroup;
    if (group[2] != kRefusedStateLow || group[3] != kRefusedStateHigh) return true;
    run.fail("security state", "the chip's security state 55 AA cannot be programmed");
    return post(run, Family64Status::RefusedSecurityState);
}

bool groupIs(const std::array<uint8_t, 4>& group, uint8_t value) {
    return group[2] == value && group[3] == value;
}

// A chip that cannot be moved from one security level to another: one already at the
// chosen level is programmed without writing the group again; one at the other level is
// sent back to user mode untouched.
bool checkChosenLevel(JobRun& run) {
    if (run.record().family64.securityWrite != SecurityWrite::AfterProgrammingUnlessSecured)
        return true;
    EngineState& state = run.state();
    const auto& group = state.securityGroup;
    const int32_t level = run.job().codeSecurity;
    state.lateSecurity = true;
    if ((level == 1 && groupIs(group, 0x5A)) || (level == 2 && groupIs(group, 0xA5))) {
        state.lateSecurity = false;
        return true;
    }
    if (!groupIs(group, 0x5A) && !groupIs(group, 0xA5)) return true;
    run.fail("security level", "the chip is secured at a level other than the one chosen");
    post(run, Family64Status::OtherSecurityLevel);
    (void)returnUserMode(run, commandSetOf(run.record()));
    return false;
}

// A chip that takes its security group before programming; this failure has no status code.
bool writeEarlySecurity(JobRun& run) {
    if (run.record().family64.securityWrite != SecurityWrite::BeforeProgramming) return true;
    EngineState& state = run.state();
    state.securityWord = securityWordFor(run.record().family64, run.job().codeSecurity);
    putSecurityWord(state.securityGroup, state.securityWord);
    return run.checkStep(run.isp().setEncryptionAlgorithmLong(state.securityGroup),
                         commandSetOf(run.record()).stepName(IspStep::SetEncryptionAlgorithm));
}

// A version with no layout fails without a status code. The identity check has compared
// the versions: the sequence is the one for equal versions.
bool chooseSequenceOrPost(JobRun& run, SequenceFn& sequence) {
    if (!chooseRunSequence(run)) return false;
    sequence = chosenSequence(run, true);
    return sequence != nullptr || post(run, Family64Status::UnsupportedRevision);
}

}  // namespace

bool checkSecurityGroupAndProgram(JobRun& run) {
    SequenceFn sequence = nullptr;
    if (!requestBootLoaderOrPost(run) || !readVersionAndSecurity(run) || !checkIdentity(run) ||
        !checkNotRefused(run) || !checkChosenLevel(run) || !writeEarlySecurity(run) ||
        !chooseSequenceOrPost(run, sequence))
        return false;
    if (!sequence(run)) return false;  // the sequence has posted its own code
    run.broadcast(Family64Status::Success);
    return true;
}

}  // namespace kzisp
