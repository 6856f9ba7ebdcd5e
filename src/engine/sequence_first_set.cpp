// Erase, write and verify with the first command set and 8-byte packets. One sequence; the
// variants leave out the code option read with the X'tal check, the encryption setting and
// the code option update.
#include <array>
#include <span>

#include "catalogue/chip_catalogue.h"
#include "engine/eight_byte_steps.h"
#include "engine/job_run.h"
#include "engine/sequences.h"
#include "image/firmware_image.h"
#include "isp/isp_client.h"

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

bool checkPasswordAndXtal(JobRun& run, const FirstSetVariant& variant) {
    if (!ComparePassword(run, kFirstCommandSet)) return false;
    if (!variant.xtalCheck) return true;
    CodeOption device{};
    if (!ReadCodeOption(run, kFirstCommandSet, device)) return false;
    return XtalCheck(run, device[kCodeOptionByte6], ImageCodeOption(run)[kCodeOptionByte6]);
}

bool programData(JobRun& run) {
    const uint16_t packets = run.layout().packetCount;
    run.SetStage(1);
    run.SetProgress(0);
    if (!run.CheckStep(run.isp().enableProgram(kFirstCommandSet, kDataWordAddress, packets),
                       "EnableProgram_05"))
        return false;
    const auto image = run.image();
    for (uint32_t i = 0; i < packets; ++i) {
        if (!run.isp().sendData(image.subspan(kDataOffset + kPacketSize * i, kPacketSize)))
            return run.Fail("SendData", "a data packet could not be sent");
        run.SetProgress(static_cast<int>(100 * i / packets + 1));
        run.DelayMs(run.job().packetDelay);
    }
    run.SetProgress(100);
    return true;
}

bool runFirstSet(JobRun& run, const FirstSetVariant& variant) {
    if (!LayoutFitsImage(run, kDataOffset, kPacketSize) || !checkPasswordAndXtal(run, variant))
        return false;
    if (variant.setEncryption &&
        !run.CheckStep(run.isp().setEncryptionAlgorithm(kFirstCommandSet, 0),
                       "SetEncryptionAlgorithm_03"))
        return false;
    if (!EraseAndBlankCheck(run, kFirstCommandSet) || !programData(run)) return false;
    if (variant.codeOptionUpdate && !UpdateCodeOption(run, kFirstCommandSet)) return false;
    if (!VerifyByteSum(run, kFirstCommandSet)) return false;
    (void)run.isp().returnUserMode(
        kFirstCommandSet);  // the chip leaves the boot loader; nothing to check
    return true;
}

}  // namespace

bool EraseWriteVerifyWithXtalCheck(JobRun& run) {
    return runFirstSet(run, kVariantA);
}
bool EraseWriteVerify(JobRun& run) {
    return runFirstSet(run, kVariantB);
}
bool EraseWriteVerifyWithoutEncryption(JobRun& run) {
    return runFirstSet(run, kVariantC);
}
bool EraseWriteVerifyKeepingCodeOption(JobRun& run) {
    return runFirstSet(run, kVariantD);
}

}  // namespace kzisp
