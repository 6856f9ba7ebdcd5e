// Erase, write and verify for the chip whose boot loader speaks the second command set: the
// course of the first set's with the X'tal check, with the data from word 4, an
// acknowledgement read after every packet, and a Return User Mode that must succeed.
#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "catalogue/chip_catalogue.h"
#include "engine/eight_byte_steps.h"
#include "engine/job_run.h"
#include "engine/sequences.h"
#include "image/firmware_image.h"
#include "isp/isp_client.h"

namespace kzisp {

namespace {

// Program words 0 to 3 belong to the boot loader: the data start at word address 4.
constexpr uint16_t kDataWordAddress = 4;
constexpr std::size_t kDataOffset = 8;
constexpr std::size_t kPacketSize = 8;
constexpr uint8_t kPacketAck = 0xFA;
constexpr int kAckReads = 3;

bool unlockAndCheckXtal(JobRun& run) {
    if (!ComparePassword(run, kSecondCommandSet)) return false;
    CodeOption device{};
    if (!ReadCodeOption(run, kSecondCommandSet, device)) return false;
    if (!XtalCheck(run, device[kCodeOptionByte6], ImageCodeOption(run)[kCodeOptionByte6]))
        return false;
    return run.CheckStep(run.isp().setEncryptionAlgorithm(kSecondCommandSet, 0),
                         "SetEncryptionAlgorithm_23");
}

// Every read gets a fresh buffer, so a read that fails can never show an earlier
// packet's acknowledgement.
bool packetAcknowledged(JobRun& run) {
    for (int read = 0; read < kAckReads; ++read) {
        std::array<uint8_t, kPacketSize> reply{};
        if (run.isp().receiveData(reply) && reply[0] == kPacketAck) return true;
    }
    return false;
}

bool programData(JobRun& run) {
    const uint32_t packets = run.layout().packetCount;
    run.SetStage(1);
    run.SetProgress(0);
    if (!run.CheckStep(run.isp().enableProgram(kSecondCommandSet, kDataWordAddress,
                                               static_cast<uint16_t>(packets)),
                       "EnableProgram_25"))
        return false;
    const auto image = run.image();
    for (uint32_t i = 0; i < packets; ++i) {
        if (!run.isp().sendData(image.subspan(kDataOffset + kPacketSize * i, kPacketSize)))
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

}  // namespace

bool SecondSetEraseWriteVerify(JobRun& run) {
    if (!LayoutFitsImage(run, kDataOffset, kPacketSize) || !unlockAndCheckXtal(run) ||
        !EraseAndBlankCheck(run, kSecondCommandSet) || !programData(run) ||
        !UpdateCodeOption(run, kSecondCommandSet) || !VerifyByteSum(run, kSecondCommandSet))
        return false;
    // Unlike the first set, the run counts only once the chip is back in user mode.
    return run.CheckStep(run.isp().returnUserMode(kSecondCommandSet), "ReturnUserMode_27");
}

}  // namespace kzisp
