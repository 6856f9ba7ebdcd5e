#include "engine/eight_byte_steps.h"

#include <algorithm>

#include "bytes/little_endian.h"
#include "engine/job_run.h"
#include "isp/isp_command.h"

namespace kzisp {

const EightByteCommands kFirstSetCommands{
    [](ISP_Command& isp, std::span<const uint8_t, 4> p) { return isp.CompareISPPassword_02(p); },
    "CompareISPPassword_02",
    [](ISP_Command& isp, uint16_t a, uint8_t v) { return isp.EnableErase_04(a, v); },
    "EnableErase_04",
    [](ISP_Command& isp) { return isp.GetEraseResult_04(); },
    "GetEraseResult_04",
    [](ISP_Command& isp, uint16_t& sum) { return isp.GetCheckSum_06(0, 0, sum); },
    "GetCheckSum_06",
    [](ISP_Command& isp, std::span<uint32_t, 2> words) { return isp.GetCodeOption_09(words); },
    "GetCodeOption_09",
    [](ISP_Command& isp, uint32_t w0, uint32_t w1) { return isp.SetCodeOption_08(w0, w1); },
    "SetCodeOption_08",
    false};

const EightByteCommands kSecondSetCommands{
    [](ISP_Command& isp, std::span<const uint8_t, 4> p) { return isp.CompareISPPassword_22(p); },
    "CompareISPPassword_22",
    [](ISP_Command& isp, uint16_t a, uint8_t v) { return isp.EnableErase_24(a, v); },
    "EnableErase_24",
    [](ISP_Command& isp) { return isp.GetEraseResult_24(); },
    "GetEraseResult_24",
    [](ISP_Command& isp, uint16_t& sum) { return isp.GetCheckSum_26(0, sum); },
    "GetCheckSum_26",
    [](ISP_Command& isp, std::span<uint32_t, 2> words) { return isp.GetCodeOption_29(words); },
    "GetCodeOption_29",
    [](ISP_Command& isp, uint32_t w0, uint32_t w1) { return isp.SetCodeOption_28(w0, w1); },
    "SetCodeOption_28",
    true};

bool ComparePassword(JobRun& run, const EightByteCommands& commands) {
    const uint8_t* password = run.job().password;
    if (password == nullptr) return run.Fail(commands.comparePasswordName, "no ISP password given");
    return run.CheckStep(
        commands.comparePassword(run.isp(), std::span<const uint8_t, 4>(password, 4)),
        commands.comparePasswordName);
}

bool EraseAndBlankCheck(JobRun& run, const EightByteCommands& commands) {
    const FlashLayout& layout = run.layout();
    run.SetStage(0);
    run.SetProgress(0);
    const auto value = static_cast<uint8_t>(layout.eraseCount);
    if (!run.CheckStep(commands.enableErase(run.isp(), layout.eraseAddress, value),
                       commands.enableEraseName))
        return false;
    for (int position = 1; position <= kEraseSteps; ++position) {
        run.SetProgress(position);
        run.DelayMs(run.job().eraseStepDelay);
    }
    if (!run.CheckStep(commands.eraseResult(run.isp()), commands.eraseResultName)) return false;
    uint16_t sum = 0;
    if (!run.CheckStep(commands.checkSum(run.isp(), sum), commands.checkSumName)) return false;
    return run.CheckSum("blank check", layout.blankChecksum, sum);
}

bool VerifyByteSum(JobRun& run, const EightByteCommands& commands) {
    uint16_t sum = 0;
    if (!run.CheckStep(commands.checkSum(run.isp(), sum), commands.checkSumName)) return false;
    const auto summed = run.image().first(run.layout().checksumLength);
    return run.CheckSum("verify", static_cast<uint16_t>(ImageByteSum(summed)), sum);
}

std::size_t CodeOptionOffset(const FlashLayout& layout) {
    return 2 * std::size_t{layout.codeOptionAddress};
}

bool LayoutFitsImage(JobRun& run, std::size_t dataOffset, std::size_t packetSize) {
    const FlashLayout& layout = run.layout();
    const bool fits = dataOffset + packetSize * layout.packetCount <= kFirmwareImageSize &&
                      CodeOptionOffset(layout) + kCodeOptionSize <= kFirmwareImageSize &&
                      layout.checksumLength <= kFirmwareImageSize;
    if (fits) return true;
    return run.Fail("memory layout", "the memory layout reaches past the image buffer");
}

CodeOption ImageCodeOption(JobRun& run) {
    CodeOption option{};
    const auto bytes = run.image().subspan(CodeOptionOffset(run.layout()), kCodeOptionSize);
    std::copy(bytes.begin(), bytes.end(), option.begin());
    return option;
}

bool ReadCodeOption(JobRun& run, const EightByteCommands& commands, CodeOption& option) {
    std::array<uint32_t, 2> words{};
    if (!run.CheckStep(commands.get(run.isp(), words), commands.getName)) return false;
    if (commands.polled && std::find(words.begin(), words.end(), ISP_BUSY) != words.end())
        return run.Fail(commands.getName, "the device was still busy after the last poll");
    storeLe32(option, 0, words[0]);
    storeLe32(option, 4, words[1]);
    return true;
}

bool UpdateCodeOption(JobRun& run, const EightByteCommands& commands) {
    CodeOption device{};
    if (!ReadCodeOption(run, commands, device)) return false;
    const uint16_t mask = run.layout().securityMask;
    if ((device[kCodeOptionByte6] & (mask & 0xFF)) != mask) return true;
    const CodeOption wanted = ImageCodeOption(run);
    if (!run.CheckStep(commands.set(run.isp(), loadLe32(wanted, 0), loadLe32(wanted, 4)),
                       commands.setName))
        return false;
    CodeOption readBack{};
    return ReadCodeOption(run, commands, readBack);
}

}  // namespace kzisp
