// Sequences A to D: the first command set with 8-byte packets. They are one sequence; the
// variants leave out the code option read with the X'tal check, the encryption setting
// and the code option update.
#include <array>
#include <span>

#include "catalogue/chip_catalogue.h"
#include "engine/code_option.h"
#include "engine/job_run.h"
#include "engine/sequences.h"
#include "image/firmware_image.h"
#include "isp/isp_command.h"

namespace kzisp {

namespace {

struct FirstSetVariant {
    bool xtalCheck;         // read the chip's code option and compare its oscillator bits
    bool setEncryption;     // Set Encryption Algorithm 0 before erasing
    bool codeOptionUpdate;  // write the image's code option on an unprotected chip
};

constexpr FirstSetVariant kVariantA{true, true, true};
constexpr FirstSetVariant kVariantB{false, true, true};
constexpr FirstSetVariant kVariantC{false, false, true};
constexpr FirstSetVariant kVariantD{false, false, false};

// Program words 0 to 7 belong to the boot loader: the data start at word address 8.
constexpr uint16_t kDataWordAddress = 8;
constexpr std::size_t kDataOffset = 16;
constexpr std::size_t kPacketSize = 8;
constexpr int kEraseSteps = 100;

bool checkPasswordAndXtal(JobRun& run, const FirstSetVariant& variant) {
    const uint8_t* password = run.job().password;
    if (password == nullptr) return run.Fail("CompareISPPassword_02", "no ISP password given");
    const std::span<const uint8_t, 4> bytes(password, 4);
    if (!run.CheckStep(run.isp().CompareISPPassword_02(bytes), "CompareISPPassword_02"))
        return false;
    if (!variant.xtalCheck) return true;
    CodeOption device{};
    if (!ReadCodeOption(run, kFirstSetCodeOption, device)) return false;
    return XtalCheck(run, device[kCodeOptionByte6], ImageCodeOption(run)[kCodeOptionByte6]);
}

bool eraseAndBlankCheck(JobRun& run) {
    const FlashLayout& layout = run.layout();
    run.SetStage(0);
    run.SetProgress(0);
    const auto eraseValue = static_cast<uint8_t>(layout.eraseCount);
    if (!run.CheckStep(run.isp().EnableErase_04(layout.eraseAddress, eraseValue), "EnableErase_04"))
        return false;
    for (int position = 1; position <= kEraseSteps; ++position) {
        run.SetProgress(position);
        run.DelayMs(run.job().eraseStepDelay);
    }
    if (!run.CheckStep(run.isp().GetEraseResult_04(), "GetEraseResult_04")) return false;
    uint16_t sum = 0;
    if (!run.CheckStep(run.isp().GetCheckSum_06(0, 0, sum), "GetCheckSum_06")) return false;
    return run.CheckSum("blank check", layout.blankChecksum, sum);
}

bool programData(JobRun& run) {
    const uint16_t packets = run.layout().packetCount;
    run.SetStage(1);
    run.SetProgress(0);
    if (!run.CheckStep(run.isp().EnableProgram_05(kDataWordAddress, packets), "EnableProgram_05"))
        return false;
    const auto image = run.image();
    for (uint32_t i = 0; i < packets; ++i) {
        if (!run.isp().SendData(image.subspan(kDataOffset + kPacketSize * i, kPacketSize)))
            return run.Fail("SendData", "a data packet could not be sent");
        run.SetProgress(static_cast<int>(100 * i / packets + 1));
        run.DelayMs(run.job().packetDelay);
    }
    run.SetProgress(100);
    return true;
}

bool verify(JobRun& run) {
    uint16_t sum = 0;
    if (!run.CheckStep(run.isp().GetCheckSum_06(0, 0, sum), "GetCheckSum_06")) return false;
    const auto summed = run.image().first(run.layout().checksumLength);
    const auto expected = static_cast<uint16_t>(ImageByteSum(summed));
    return run.CheckSum("verify", expected, sum);
}

bool runFirstSet(JobRun& run, const FirstSetVariant& variant) {
    if (!LayoutFitsImage(run, kDataOffset, kPacketSize) || !checkPasswordAndXtal(run, variant))
        return false;
    if (variant.setEncryption &&
        !run.CheckStep(run.isp().SetEncryptionAlgorithm_03(0), "SetEncryptionAlgorithm_03"))
        return false;
    if (!eraseAndBlankCheck(run) || !programData(run)) return false;
    if (variant.codeOptionUpdate && !UpdateCodeOption(run, kFirstSetCodeOption)) return false;
    if (!verify(run)) return false;
    (void)run.isp().ReturnUserMode_07();  // the chip leaves the boot loader; nothing to check
    return true;
}

}  // namespace

bool RunSequenceA(JobRun& run) {
    return runFirstSet(run, kVariantA);
}
bool RunSequenceB(JobRun& run) {
    return runFirstSet(run, kVariantB);
}
bool RunSequenceC(JobRun& run) {
    return runFirstSet(run, kVariantC);
}
bool RunSequenceD(JobRun& run) {
    return runFirstSet(run, kVariantD);
}

}  // namespace kzisp
