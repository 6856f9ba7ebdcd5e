// The KZM32640's sequence: 8-byte commands, but a 32-byte code option block at the end of
// its memory and 64-byte data packets. Its code option goes first; the flash is not erased.
#include <algorithm>
#include <array>

#include "catalogue/chip_catalogue.h"
#include "engine/job_run.h"
#include "engine/programming_steps.h"
#include "engine/sequences.h"
#include "isp/isp_client.h"

namespace kzisp {

namespace {

constexpr std::size_t kCodeBlockSize = 32;
constexpr int kCodeBlockCommitMs = 3300;
constexpr PacketPacing kDataPacing{95, 1, 1, 1};

// Writes the image's code option block, the last 32 bytes of the memory, and reads it back.
// Setting bit 0 of the last byte on a chip that has it clear takes the device a long time
// before the block reads back.
bool writeCodeBlock(JobRun& run) {
    run.enterStage(RunStage::CodeOptionUpdate);
    IspClient& isp = run.isp();
    if (run.layout().imageLength < kCodeBlockSize)
        return run.fail("code option block", "the memory layout has no room for the block");
    const CommandSet& longForms = kLongCommandSet;
    const std::string_view read = longForms.stepName(IspStep::GetCodeOption);
    std::array<uint8_t, kCodeBlockSize> old{};
    if (!run.checkStep(isp.getCodeOptionLong(old), read)) return false;
    const auto block = run.image().first(run.layout().imageLength).template last<kCodeBlockSize>();
    if (!run.checkStep(isp.setEncryptionAlgorithmLong(block),
                       longForms.stepName(IspStep::SetEncryptionAlgorithm)))
        return false;
    if ((block[kCodeBlockSize - 1] & 0x01) != 0 && (old[kCodeBlockSize - 1] & 0x01) == 0)
        run.delayMs(kCodeBlockCommitMs);
    std::array<uint8_t, kCodeBlockSize> now{};
    if (!run.checkStep(isp.getCodeOptionLong(now), read)) return false;
    if (std::equal(now.begin(), now.end(), block.begin())) return true;
    return run.fail("code option block", "the chip's code option block differs from the image's");
}

}  // namespace

bool programWithCodeOptionBlock(JobRun& run) {
    const CommandSet& set = commandSetOf(run.record());
    if (!layoutFitsImage(run) || !comparePassword(run, set) || !writeCodeBlock(run)) return false;
    run.setStage(UpdateStage::Programming);
    run.setProgress(0);
    run.enterStage(RunStage::Data);
    const IspResult program =
        run.isp().enableProgram(set, run.record().dataStartAddress, run.layout().packetCount);
    if (program != IspResult::Ok) {
        run.messageBox("Program Failed!!", "error", MessageBoxButtons::Ok);
        return run.checkStep(program, set.stepName(IspStep::EnableProgram));
    }
    const auto packetSize = static_cast<std::size_t>(run.record().reportSize);
    if (!sendPackets(run, set, imageData(run), packetSize, kDataPacing,
                     LostPacket::NumberedPacket) ||
        !verify(run, set))
        return false;
    run.setProgress(100);
    return returnUserMode(run, set);
}

}  // namespace kzisp
