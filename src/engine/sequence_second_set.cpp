// Sequence G: the chip whose boot loader speaks the second command set. The course of
// sequence A, with the data from word 4, an acknowledgement read after every packet, and
// a Return User Mode that must succeed.
#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "catalogue/chip_catalogue.h"
#include "engine/code_option.h"
#include "engine/job_run.h"
#include "engine/sequences.h"
#include "image/firmware_image.h"
#include "isp/isp_command.h"

namespace kzisp {

namespace {

// Program words 0 to 3 belong to the boot loader: the data start at word address 4.
constexpr uint16_t kDataWordAddress = 4;
constexpr std::size_t kDataOffset = 8;
constexpr std::size_t kPacketSize = 8;
constexpr int kEraseSteps = 100;
constexpr uint8_t kPacketAck = 0xFA;
constexpr int kAckReads = 3;

bool unlockAndCheckXtal(JobRun& run) {
    const uint8_t* password = run.job().password;
    if (password == nullptr) return run.Fail("CompareISPPassword_22", "no ISP password given");
    if (!run.CheckStep(run.isp().CompareISPPassword_22(std::span<const uint8_t, 4>(password, 4)),
                       "CompareISPPassword_22"))
        return false;
    CodeOption device{};
    if (!ReadCodeOption(run, kSecondSetCodeOption, device)) return false;
    if (!XtalCheck(run, device[kCodeOptionByte6], ImageCodeOption(run)[kCodeOptionByte6]))
        return false;
    return run.CheckStep(run.isp().SetEncryptionAlgorithm_23(0), "SetEncryptionAlgorithm_23");
}

bool eraseAndBlankCheck(JobRun& run) {
    const FlashLayout& layout = run.layout();
    run.SetStage(0);
    run.SetProgress(0);
    const auto value = static_cast<uint8_t>(layout.eraseCount);
    if (!run.CheckStep(run.isp().EnableErase_24(layout.eraseAddress, value), "EnableErase_24"))
        return false;
    for (int position = 1; position <= kEraseSteps; ++position) {
        run.SetProgress(position);
        run.DelayMs(run.job().eraseStepDelay);
    }
    if (!run.CheckStep(run.isp().GetEraseResult_24(), "GetEraseResult_24")) return false;
    uint16_t sum = 0;
    if (!run.CheckStep(run.isp().GetCheckSum_26(0, sum), "GetCheckSum_26")) return false;
    return run.CheckSum("blank check", layout.blankChecksum, sum);
}

// Every read gets a fresh buffer, so a read that fails can never show an earlier
// packet's acknowledgement.
bool packetAcknowledged(JobRun& run) {
    for (int read = 0; read < kAckReads; ++read) {
        std::array<uint8_t, kPacketSize> reply{};
        if (run.isp().ReceiveData(reply) && reply[0] == kPacketAck) return true;
    }
    return false;
}

bool programData(JobRun& run) {
    const uint32_t packets = run.layout().packetCount;
    run.SetStage(1);
    run.SetProgress(0);
    if (!run.CheckStep(run.isp().EnableProgram_25(kDataWordAddress, static_cast<uint16_t>(packets)),
                       "EnableProgram_25"))
        return false;
    const auto image = run.image();
    for (uint32_t i = 0; i < packets; ++i) {
        if (!run.isp().SendData(image.subspan(kDataOffset + kPacketSize * i, kPacketSize)))
            return run.Fail("SendData", "a data packet could not be sent");
        run.SetProgress(static_cast<int>(100 * i / packets + 1));
        run.DelayMs(run.job().packetDelay);
        if (!packetAcknowledged(run))
            return run.Fail("packet acknowledgement",
                            "data packet " + std::to_string(i) + " was not acknowledged");
    }
    run.SetProgress(100);
    return true;
}

bool verify(JobRun& run) {
    uint16_t sum = 0;
    if (!run.CheckStep(run.isp().GetCheckSum_26(0, sum), "GetCheckSum_26")) return false;
    const auto summed = run.image().first(run.layout().checksumLength);
    return run.CheckSum("verify", static_cast<uint16_t>(ImageByteSum(summed)), sum);
}

}  // namespace

bool RunSequenceG(JobRun& run) {
    if (!LayoutFitsImage(run, kDataOffset, kPacketSize) || !unlockAndCheckXtal(run) ||
        !eraseAndBlankCheck(run) || !programData(run) ||
        !UpdateCodeOption(run, kSecondSetCodeOption) || !verify(run))
        return false;
    // Unlike the first set, the run counts only once the chip is back in user mode.
    return run.CheckStep(run.isp().ReturnUserMode_27(), "ReturnUserMode_27");
}

}  // namespace kzisp
