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

constexpr PacketPacing kDataPacing{100, 1, 1, 1};

bool post(JobRun& run, Family64Status status) {
    run.broadcast(static_cast<int>(status));
    return false;
}

bool eraseAndBlankCheck(JobRun& run, const CommandSet& set) {
    if (!ComparePassword(run, set)) return post(run, Family64Status::PasswordNotSent);
    run.setStage(0);
    run.setProgress(0);
    if (!Erase(run, set, 1)) return post(run, Family64Status::EraseNotSent);
    if (!BlankCheck(run, set)) return post(run, Family64Status::WrongBlankChecksum);
    return true;
}

bool programAndVerify(JobRun& run, const CommandSet& set, const Family64Traits& chip) {
    if (!EnableProgram(run, set)) return post(run, Family64Status::ProgramFailed);
    if (chip.programSettleMs > 0) run.delayMs(chip.programSettleMs);
    const auto packetSize = static_cast<std::size_t>(run.record().reportSize);
    if (!SendPackets(run, set, ImageData(run), packetSize, kDataPacing, LostPacket::NumberedPacket))
        return post(run, Family64Status::ProgramFailed);
    run.setProgress(100);
    if (!Verify(run, set)) return post(run, Family64Status::WrongVerifyChecksum);
    return true;
}

bool writesSecurity(const Family64Traits& chip, const EngineState& state) {
    return chip.securityWrite == SecurityWrite::AfterProgramming ||
           (chip.securityWrite == SecurityWrite::AfterProgrammingUnlessSecured &&
            state.lateSecurity);
}

}  // namespace

bool ProgramFamily64(JobRun& run) {
    const CommandSet& set = CommandSetOf(run.record());
    const Family64Traits& chip = run.record().family64;
    EngineState& state = run.state();
    state.securityWord = SecurityWordFor(chip, run.job().codeSecurity);
    if (!LayoutFitsImage(run)) return post(run, Family64Status::ProgramFailed);
    if (chip.erasesBeforeProgramming && !eraseAndBlankCheck(run, set)) return false;
    run.setStage(1);
    run.setProgress(0);
    if (!programAndVerify(run, set, chip)) return false;
    PutSecurityWord(state.securityGroup, state.securityWord);
    if (writesSecurity(chip, state) &&
        !run.checkStep(run.isp().setEncryptionAlgorithmLong(state.securityGroup),
                       set.stepName(IspStep::SetEncryptionAlgorithm)))
        return post(run, Family64Status::SecurityWriteFailed);
    return ReturnUserMode(run, set);
}

}  // namespace kzisp
