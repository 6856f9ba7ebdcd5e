/*
 * Handles the 8-byte code option: where it sits in the image, reading it from the chip through one
 * of two command sets, and rewriting it. Each CodeOptionCommands instance binds a get and a set
 * operation to their step names, and only the second marks its replies as polled. UpdateCodeOption
 * reads the chip, writes the image's bytes only when the chip's byte 6 carries every bit of the
 * security mask, and then reads the option back.
 */
#include "engine/code_option.h"

#include <algorithm>

#include "bytes/little_endian.h"
#include "engine/job_run.h"
#include "isp/isp_command.h"

namespace kzisp {

const CodeOptionCommands kFirstSetCodeOption{
    [](ISP_Command& isp, std::span<uint32_t, 2> words) { return isp.GetCodeOption_09(words); },
    "GetCodeOption_09",
    [](ISP_Command& isp, uint32_t w0, uint32_t w1) { return isp.SetCodeOption_08(w0, w1); },
    "SetCodeOption_08", false};

const CodeOptionCommands kSecondSetCodeOption{
    [](ISP_Command& isp, std::span<uint32_t, 2> words) { return isp.GetCodeOption_29(words); },
    "GetCodeOption_29",
    [](ISP_Command& isp, uint32_t w0, uint32_t w1) { return isp.SetCodeOption_28(w0, w1); },
    "SetCodeOption_28", true};

std::size_t CodeOptionOffset(const FlashLayout& layout) {
    // The layout address counts 16-bit words and is widened before doubling, so address 0x1FFC
    // gives byte offset 0x3FF8.
    return 2 * std::size_t{layout.codeOptionAddress};
}

bool LayoutFitsImage(JobRun& run, std::size_t dataOffset, std::size_t packetSize) {
    const FlashLayout& layout = run.layout();
    // All three ranges a sequence reads are checked against kFirmwareImageSize: the packet data,
    // the code option bytes and the checksum length.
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

bool ReadCodeOption(JobRun& run, const CodeOptionCommands& commands, CodeOption& option) {
    std::array<uint32_t, 2> words{};
    if (!run.CheckStep(commands.get(run.isp(), words), commands.getName)) return false;
    // A polled reply word equal to ISP_BUSY means the poll gave up, so it is reported as a failure
    // instead of being stored.
    if (commands.polled && std::find(words.begin(), words.end(), ISP_BUSY) != words.end())
        return run.Fail(commands.getName, "the device was still busy after the last poll");
    // Word 0 fills bytes 0 to 3 and word 1 fills bytes 4 to 7.
    storeLe32(option, 0, words[0]);
    storeLe32(option, 4, words[1]);
    return true;
}

bool UpdateCodeOption(JobRun& run, const CodeOptionCommands& commands) {
    CodeOption device{};
    if (!ReadCodeOption(run, commands, device)) return false;
    const uint16_t mask = run.layout().securityMask;
    // Example: with mask 0x40, a chip byte 6 of 0x7F passes and the image is written. A byte of
    // 0x3F leaves the chip alone and still returns true.
    if ((device[kCodeOptionByte6] & (mask & 0xFF)) != mask) return true;
    const CodeOption wanted = ImageCodeOption(run);
    if (!run.CheckStep(commands.set(run.isp(), loadLe32(wanted, 0), loadLe32(wanted, 4)),
                       commands.setName))
        return false;
    // Only the success of the transfer is checked here; the bytes read back are not compared with
    // the image.
    CodeOption readBack{};
    return ReadCodeOption(run, commands, readBack);
}

}  // namespace kzisp
