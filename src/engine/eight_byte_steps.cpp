/*
 * Shared steps of the 8-byte erase-write-verify sequences. Each step reports its own failure
 * through JobRun's CheckStep, Fail or CheckSum and then returns false. Callers can therefore chain
 * steps with && and stop at the first false without reporting again. LayoutFitsImage must pass
 * before ImageCodeOption or VerifyByteSum runs, because both slice the image by ranges from the
 * layout.
 */
#include "engine/eight_byte_steps.h"

#include <algorithm>

#include "bytes/little_endian.h"
#include "engine/job_run.h"
#include "isp/isp_client.h"

namespace kzisp {

// A missing password fails without any device traffic. A given pointer is read as exactly 4 bytes.
bool ComparePassword(JobRun& run, const CommandSet& set) {
    const uint8_t* password = run.job().password;
    if (password == nullptr)
        return run.Fail(set.stepName(IspStep::ComparePassword), "no ISP password given");
    return run.CheckStep(run.isp().comparePassword(set, std::span<const uint8_t, 4>(password, 4)),
                         set.stepName(IspStep::ComparePassword));
}

// The erase count is cut to 8 bits, so 0x103 goes out as 0x03. The loop is a fixed wait, not a
// poll: 100 steps of eraseStepDelay ms each, so a 20 ms delay waits 2 s before the result is asked
// for.
bool EraseAndBlankCheck(JobRun& run, const CommandSet& set) {
    const FlashLayout& layout = run.layout();
    run.SetStage(0);
    run.SetProgress(0);
    const auto value = static_cast<uint8_t>(layout.eraseCount);
    if (!run.CheckStep(run.isp().enableErase(set, layout.eraseAddress, value),
                       set.stepName(IspStep::EnableErase)))
        return false;
    for (int position = 1; position <= kEraseSteps; ++position) {
        run.SetProgress(position);
        run.DelayMs(run.job().eraseStepDelay);
    }
    if (!run.CheckStep(run.isp().getEraseResult(set), set.stepName(IspStep::GetEraseResult)))
        return false;
    uint16_t sum = 0;
    if (!run.CheckStep(run.isp().getCheckSum(set, 0, 0, sum), set.stepName(IspStep::GetCheckSum)))
        return false;
    return run.CheckSum("blank check", layout.blankChecksum, sum);
}

// The image's byte sum is cut to 16 bits before the compare, so a sum of 0x12345 is compared as
// 0x2345.
bool VerifyByteSum(JobRun& run, const CommandSet& set) {
    uint16_t sum = 0;
    if (!run.CheckStep(run.isp().getCheckSum(set, 0, 0, sum), set.stepName(IspStep::GetCheckSum)))
        return false;
    const auto summed = run.image().first(run.layout().checksumLength);
    return run.CheckSum("verify", static_cast<uint16_t>(ImageByteSum(summed)), sum);
}

// Turns the word address into a byte offset: address 0x7FFC becomes offset 0xFFF8.
std::size_t CodeOptionOffset(const FlashLayout& layout) {
    return 2 * std::size_t{layout.codeOptionAddress};
}

// Checks three ranges: the packets from dataOffset on, the 8-byte code option, and the checksum
// length.
bool LayoutFitsImage(JobRun& run, std::size_t dataOffset, std::size_t packetSize) {
    const FlashLayout& layout = run.layout();
    const bool fits = dataOffset + packetSize * layout.packetCount <= kFirmwareImageSize &&
                      CodeOptionOffset(layout) + kCodeOptionSize <= kFirmwareImageSize &&
                      layout.checksumLength <= kFirmwareImageSize;
    if (fits) return true;
    return run.Fail("memory layout", "the memory layout reaches past the image buffer");
}

// The subspan is in range only after LayoutFitsImage has accepted the layout.
CodeOption ImageCodeOption(JobRun& run) {
    CodeOption option{};
    const auto bytes = run.image().subspan(CodeOptionOffset(run.layout()), kCodeOptionSize);
    std::copy(bytes.begin(), bytes.end(), option.begin());
    return option;
}

// With BusyPoll, a word still equal to kBusyStatus means the polls ran out before the device
// answered. The two words fill bytes 0..3 and 4..7 of the option.
bool ReadCodeOption(JobRun& run, const CommandSet& set, CodeOption& option) {
    std::array<uint32_t, 2> words{};
    if (!run.CheckStep(run.isp().getCodeOption(set, words), set.stepName(IspStep::GetCodeOption)))
        return false;
    if (set.fetch == ReplyFetch::BusyPoll &&
        std::find(words.begin(), words.end(), kBusyStatus) != words.end())
        return run.Fail(set.stepName(IspStep::GetCodeOption),
                        "the device was still busy after the last poll");
    storeLe32(option, 0, words[0]);
    storeLe32(option, 4, words[1]);
    return true;
}

// The image's code option is written only when every bit of the mask is set in byte 6. Otherwise
// the function returns success without writing. The read-back only has to succeed; its bytes are
// not compared.
bool UpdateCodeOption(JobRun& run, const CommandSet& set) {
    CodeOption device{};
    if (!ReadCodeOption(run, set, device)) return false;
    const uint16_t mask = run.layout().securityMask;
    if ((device[kCodeOptionByte6] & (mask & 0xFF)) != mask) return true;
    const CodeOption wanted = ImageCodeOption(run);
    if (!run.CheckStep(run.isp().setCodeOption(set, loadLe32(wanted, 0), loadLe32(wanted, 4)),
                       set.stepName(IspStep::SetCodeOption)))
        return false;
    CodeOption readBack{};
    return ReadCodeOption(run, set, readBack);
}

}  // namespace kzisp
