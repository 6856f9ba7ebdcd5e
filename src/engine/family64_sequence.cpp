// The 64-byte family's sequence, after its own device check: erase, write and verify with
// the 64-byte forms, then the security group, with one status broadcast for the first
// failure.
#include "catalogue/chip_catalogue.h"
#include "engine/family64_status.h"
#include "engine/job_run.h"
#include "engine/programming_steps.h"
#include "engine/sequences.h"
#include "isp/isp_client.h"

namespace kzisp {

namespace {

// Uses the same pacing values as the 8-byte erase-write-verify sequence.
constexpr PacketPacing kDataPacing{100, 1, 1, 1};

// Broadcasts the status and returns false, so a failure can read `return post(...)`. The failed
// step has already reported its detail through JobRun.
bool post(JobRun& run, Family64Status status) {
    run.broadcast(status);
    return false;
}

// Each of the three steps posts its own status. The stage label changes only after the password
// has been accepted.
bool eraseAndBlankCheck(JobRun& run, const CommandSet& set) {
    if (!comparePassword(run, set)) return post(run, Family64Status::PasswordNotSent);
    run.setStage(UpdateStage::ChipErasing);
    run.setProgress(0);
    if (!erase(run, set, 1)) return post(run, Family64Status::EraseNotSent);
    if (!blankCheck(run, set)) return post(run, Family64Status::WrongBlankChecksum);
    return true;
}

// The settle delay runs only for a positive value. A packet lost here is reported as a numbered
// packet, and any send failure posts ProgramFailed.
bool programAndVerify(JobRun& run, const CommandSet& set, const Family64Traits& chip) {
    if (!enableProgram(run, set)) return post(run, Family64Status::ProgramFailed);
    if (chip.programSettleMs > 0) run.delayMs(chip.programSettleMs);
    const auto packetSize = static_cast<std::size_t>(run.record().reportSize);
    if (!sendPackets(run, set, imageData(run), packetSize, kDataPacing, LostPacket::NumberedPacket))
        return post(run, Family64Status::ProgramFailed);
    run.setProgress(100);
    if (!verify(run, set)) return post(run, Family64Status::WrongVerifyChecksum);
    return true;
}

// AfterProgramming always writes the security group. AfterProgrammingUnlessSecured writes it only
// when lateSecurity is set. Any other mode never writes.
bool writesSecurity(const Family64Traits& chip, const EngineState& state) {
    return chip.securityWrite == SecurityWrite::AfterProgramming ||
           (chip.securityWrite == SecurityWrite::AfterProgrammingUnlessSecured &&
            state.lateSecurity);
}

}  // namespace

// The security word is computed before any step, so it is stored even when the run then fails. A
// layout that does not fit posts ProgramFailed. The word goes into group bytes 2 and 3 before the
// group is written. A failure in returnUserMode posts no status here.
bool programFamily64(JobRun& run) {
    const CommandSet& set = commandSetOf(run.record());
    const Family64Traits& chip = run.record().family64;
    EngineState& state = run.state();
    state.securityWord = securityWordFor(chip, run.job().codeSecurity);
    if (!layoutFitsImage(run)) return post(run, Family64Status::ProgramFailed);
    if (chip.erasesBeforeProgramming && !eraseAndBlankCheck(run, set)) return false;
    run.setStage(UpdateStage::Programming);
    run.setProgress(0);
    if (!programAndVerify(run, set, chip)) return false;
    putSecurityWord(state.securityGroup, state.securityWord);
    if (writesSecurity(chip, state)) run.enterStage(RunStage::CodeOptionUpdate);
    if (writesSecurity(chip, state) &&
        !run.checkStep(run.isp().setEncryptionAlgorithmLong(state.securityGroup),
                       set.stepName(IspStep::SetEncryptionAlgorithm)))
        return post(run, Family64Status::SecurityWriteFailed);
    return returnUserMode(run, set);
}

}  // namespace kzisp
