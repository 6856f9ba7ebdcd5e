// Erase, write in 8-byte packets and verify, in either command set. One sequence; the
// variants leave out the code option read with the X'tal check, the encryption setting and
// the code option update.
#include "catalogue/chip_catalogue.h"
#include "engine/job_run.h"
#include "engine/programming_steps.h"
#include "engine/sequences.h"
#include "isp/isp_client.h"

namespace kzisp {

namespace {

struct Variant {
    bool xtalCheck;         // read the chip's code option and compare its oscillator bits
    bool setEncryption;     // Set Encryption Algorithm 0 before erasing
    bool codeOptionUpdate;  // write the image's code option on an unprotected chip
};

constexpr PacketPacing kDataPacing{100, 1, 1, 1};

bool checkXtal(JobRun& run, const CommandSet& set) {
    CodeOption device{};
    if (!readCodeOption(run, set, device)) return false;
    return xtalCheck(run, device[kCodeOptionByte6], imageCodeOption(run)[kCodeOptionByte6]);
}

bool eraseWriteVerify(JobRun& run, const Variant& variant) {
    const CommandSet& set = commandSetOf(run.record());
    if (!layoutFitsImage(run) || !comparePassword(run, set)) return false;
    if (variant.xtalCheck && !checkXtal(run, set)) return false;
    if (variant.setEncryption && !run.checkStep(run.isp().setEncryptionAlgorithm(set, 0),
                                                set.stepName(IspStep::SetEncryptionAlgorithm)))
        return false;
    run.setStage(UpdateStage::ChipErasing);
    run.setProgress(0);
    if (!erase(run, set, 1) || !blankCheck(run, set)) return false;
    run.setStage(UpdateStage::Programming);
    run.setProgress(0);
    const auto packetSize = static_cast<std::size_t>(run.record().reportSize);
    if (!enableProgram(run, set) ||
        !sendPackets(run, set, imageData(run), packetSize, kDataPacing, LostPacket::DataPacket))
        return false;
    run.setProgress(100);
    if (variant.codeOptionUpdate && !updateCodeOption(run, set)) return false;
    return verify(run, set) && returnUserMode(run, set);
}

}  // namespace

bool eraseWriteVerifyWithXtalCheck(JobRun& run) {
    return eraseWriteVerify(run, {true, true, true});
}
bool eraseWriteVerify(JobRun& run) {
    return eraseWriteVerify(run, {false, true, true});
}
bool eraseWriteVerifyWithoutEncryption(JobRun& run) {
    return eraseWriteVerify(run, {false, false, true});
}
bool eraseWriteVerifyKeepingCodeOption(JobRun& run) {
    return eraseWriteVerify(run, {false, false, false});
}

}  // namespace kzisp
