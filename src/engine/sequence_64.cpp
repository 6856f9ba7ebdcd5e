// The sequences that move data in 64-byte packets: the 32-bit family's, after its own
// device check, and the KZM32640's, whose commands are 8 bytes but whose packets and code
// option block are long.
#include <algorithm>
#include <array>
#include <string>

#include "bytes/little_endian.h"
#include "catalogue/chip_catalogue.h"
#include "engine/family64_status.h"
#include "engine/job_run.h"
#include "engine/sequences.h"
#include "image/firmware_image.h"
#include "isp/isp_client.h"

namespace kzisp {

namespace {

constexpr std::size_t kPacketSize = 64;
constexpr std::array<uint8_t, 4> kNoPassword{};  // the 64-byte form carries none
constexpr std::size_t kReplySumAt = 8;           // where a raw 64-byte reply carries its 16-bit sum
constexpr int kEraseSteps = 100;
constexpr int kProgramStage = 1;
constexpr int kEraseStage = 0;

bool post(JobRun& run, Family64Status status) {
    run.Broadcast(static_cast<int>(status));
    return false;
}

// A raw reply's 16-bit sum. A reply that could not be read carries no sum at all: leaving
// that to the comparison would let a zeroed buffer pass as the blank sum 0x0000 of the
// largest layouts, so it fails here instead.
bool receiveSum(JobRun& run, std::string_view step, uint16_t& sum) {
    std::array<uint8_t, kPacketSize> reply{};
    if (!run.isp().receiveData(reply))
        return run.Fail(step, std::string(step) + ": the device's reply could not be read");
    sum = loadLe16(reply, kReplySumAt);
    return true;
}

// Sends packets 0..n−1 of the image, each followed by the packet wait, moving the bar to
// (scale·i)/n + 1 after packet i.
bool sendPackets(JobRun& run, int scale) {
    const uint32_t n = run.layout().packetCount;
    const auto image = run.image();
    if (uint64_t{n} * kPacketSize > image.size())
        return run.Fail("SendData", "the layout's packets run past the image");
    for (uint32_t i = 0; i < n; ++i) {
        if (!run.isp().sendData(image.subspan(i * kPacketSize, kPacketSize)))
            return run.Fail("SendData", "data packet " + std::to_string(i) + " of " +
                                            std::to_string(n) + " could not be sent");
        run.SetProgress(static_cast<int>(uint64_t{static_cast<uint32_t>(scale)} * i / n + 1));
        run.DelayMs(run.job().packetDelay);
    }
    return true;
}

// Image bytes 0 .. length−1, or nothing when a layout would reach past the image.
bool imagePrefix(JobRun& run, uint32_t length, std::span<const uint8_t>& prefix) {
    const auto image = run.image();
    if (length > image.size()) return run.Fail("verify", "the layout's length runs past the image");
    prefix = std::span<const uint8_t>(image.data(), length);
    return true;
}

bool eraseAndBlankCheck(JobRun& run) {
    const FlashLayout& layout = run.layout();
    if (!run.CheckStep(run.isp().comparePassword(kLongCommandSet, kNoPassword),
                       "CompareISPPassword64_02"))
        return post(run, Family64Status::PasswordNotSent);
    run.SetStage(kEraseStage);
    run.SetProgress(0);
    const auto value = static_cast<uint8_t>(layout.eraseCount);
    if (!run.CheckStep(run.isp().enableErase(kLongCommandSet, layout.eraseAddress, value),
                       "EnableErase64_04"))
        return post(run, Family64Status::EraseNotSent);
    for (int position = 1; position <= kEraseSteps; ++position) {
        run.SetProgress(position);
        for (unsigned k = 0; k < layout.eraseWaitFactor; ++k) run.DelayMs(run.job().eraseStepDelay);
    }
    uint16_t blank = 0;
    if (!receiveSum(run, "blank check", blank) ||
        !run.CheckSum("blank check", layout.blankChecksum, blank))
        return post(run, Family64Status::WrongBlankChecksum);
    return true;
}

bool programAndVerify(JobRun& run, const Family64Traits& chip) {
    const FlashLayout& layout = run.layout();
    if (!run.CheckStep(run.isp().enableProgram(kLongCommandSet, 0, layout.packetCount),
                       "EnableProgram64_05"))
        return post(run, Family64Status::ProgramFailed);
    if (chip.programSettleMs > 0) run.DelayMs(chip.programSettleMs);
    if (!sendPackets(run, 100)) return post(run, Family64Status::ProgramFailed);
    run.SetProgress(100);
    std::span<const uint8_t> written;
    uint16_t deviceSum = 0;
    if (!imagePrefix(run, layout.imageLength, written) || !receiveSum(run, "verify", deviceSum) ||
        !run.CheckSum("verify", ImageWordSum(written), deviceSum))
        return post(run, Family64Status::WrongVerifyChecksum);
    return true;
}

bool writesSecurity(const Family64Traits& chip, const EngineState& state) {
    return chip.securityWrite == SecurityWrite::AfterProgramming ||
           (chip.securityWrite == SecurityWrite::AfterProgrammingUnlessSecured &&
            state.lateSecurity);
}

constexpr std::size_t kCodeBlockAt = 0x3FE0;
constexpr std::size_t kCodeBlockSize = 32;
constexpr int kCodeBlockCommitMs = 3300;
constexpr int kSequenceIProgressScale = 95;

// Writes the image's code option block and reads it back. Setting bit 0 of the last byte
// on a chip that has it clear takes the device a long time before the block reads back.
bool writeCodeBlock(JobRun& run) {
    IspClient& isp = run.isp();
    std::array<uint8_t, kCodeBlockSize> old{};
    if (!run.CheckStep(isp.getCodeOptionLong(old), "GetCodeOption64_09")) return false;
    const auto block = run.image().subspan<kCodeBlockAt, kCodeBlockSize>();
    if (!run.CheckStep(isp.setEncryptionAlgorithmLong(block), "SetEncryptionAlgorithm64_03"))
        return false;
    if ((block[kCodeBlockSize - 1] & 0x01) != 0 && (old[kCodeBlockSize - 1] & 0x01) == 0)
        run.DelayMs(kCodeBlockCommitMs);
    std::array<uint8_t, kCodeBlockSize> now{};
    if (!run.CheckStep(isp.getCodeOptionLong(now), "GetCodeOption64_09")) return false;
    if (std::equal(now.begin(), now.end(), block.begin())) return true;
    return run.Fail("code option block", "the chip's code option block differs from the image's");
}

}  // namespace

bool ProgramFamily64(JobRun& run) {
    EngineState& state = run.state();
    const Family64Traits& chip = run.record().family64;
    state.securityWord = SecurityWordFor(chip, run.job().codeSecurity);
    if (chip.erasesBeforeProgramming && !eraseAndBlankCheck(run)) return false;
    run.SetStage(kProgramStage);
    run.SetProgress(0);
    if (!programAndVerify(run, chip)) return false;
    PutSecurityWord(state.securityGroup, state.securityWord);
    if (writesSecurity(chip, state) &&
        !run.CheckStep(run.isp().setEncryptionAlgorithmLong(state.securityGroup),
                       "SetEncryptionAlgorithm64_03"))
        return post(run, Family64Status::SecurityWriteFailed);
    (void)run.isp().returnUserMode(kFirstCommandSet);
    return true;
}

bool ProgramWithCodeOptionBlock(JobRun& run) {
    IspClient& isp = run.isp();
    if (run.job().password == nullptr) return run.Fail("CompareISPPassword_02", "no password");
    const std::span<const uint8_t, 4> password(run.job().password, 4);
    if (!run.CheckStep(isp.comparePassword(kFirstCommandSet, password), "CompareISPPassword_02") ||
        !writeCodeBlock(run))
        return false;
    run.SetStage(kProgramStage);
    run.SetProgress(0);
    const FlashLayout& layout = run.layout();
    const IspResult program = isp.enableProgram(kFirstCommandSet, 0, layout.packetCount);
    if (program != IspResult::Ok) {
        run.MessageBox("Program Failed!!", "error", MessageBoxButtons::Ok);
        return run.CheckStep(program, "EnableProgram_05");
    }
    if (!sendPackets(run, kSequenceIProgressScale)) return false;
    std::span<const uint8_t> summed;
    uint16_t deviceSum = 0;
    if (!imagePrefix(run, layout.checksumLength, summed) ||
        !run.CheckStep(isp.getCheckSum(kFirstCommandSet, 0, 0, deviceSum), "GetCheckSum_06") ||
        !run.CheckSum("verify", ImageByteSum(summed) & 0xFFFF, deviceSum))
        return false;
    run.SetProgress(100);
    (void)isp.returnUserMode(kFirstCommandSet);
    return true;
}

}  // namespace kzisp
