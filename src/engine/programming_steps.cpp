/*
 * Implements the programming steps every sequence is built from, each driven by the chip's command
 * set and layout and reporting failures through the JobRun. readSum is shared by the blank check
 * and the verify and picks Get Check Sum or the raw 64-byte reply by the set's payload form.
 * sendPackets paces the data packets and moves the bar. The code-option helpers turn the layout's
 * word address into an image offset and assemble the 8 bytes from two little-endian words. Each
 * step returns false once it has reported, so a sequence can stop at the first false.
 */
#include "engine/programming_steps.h"

#include <algorithm>
#include <string>

#include "bytes/little_endian.h"
#include "engine/job_run.h"
#include "image/firmware_image.h"
#include "isp/isp_client.h"

namespace kzisp {

namespace {

// The erase wait always runs 100 steps; the bar reaches 100 / progressDivisor at the end.
constexpr int kEraseSteps = 100;
constexpr uint8_t kMainFlashArea = 0;      // Get Check Sum sums to the end of the main flash
constexpr std::size_t kRawReplySumAt = 8;  // where a raw 64-byte reply carries its sum

// Indexed by BootLoaderCommands.
constexpr const CommandSet* kCommandSets[] = {&kFirstCommandSet, &kSecondCommandSet,
                                              &kLongCommandSet};

// The chip's sum of its main flash: Get Check Sum, or for the 64-byte forms the raw reply
// that follows the erase or the last data packet. A raw reply that could not be read
// carries no sum at all: leaving that to the comparison would let a zeroed buffer pass as
// the blank sum 0x0000 of the largest layouts, so it fails here instead.
bool readSum(JobRun& run, const CommandSet& set, std::string_view step, uint16_t& sum) {
    // Only the short form asks for the sum with a command; every other form reads the reply the
    // chip has already queued.
    if (set.form == PayloadForm::Short) {
        return run.checkStep(run.isp().getCheckSum(set, 0, kMainFlashArea, sum),
                             set.stepName(IspStep::GetCheckSum));
    }
    std::array<uint8_t, 64> reply{};
    if (!run.isp().receiveData(reply))
        return run.failTransfer(step, std::string(step) + ": the device's reply could not be read");
    // The sum is the 16-bit little-endian value at reply bytes 8 and 9.
    sum = loadLe16(reply, kRawReplySumAt);
    return true;
}

// Builds the failTransfer reason for a packet that did not go out; the index is the zero-based
// loop position, so the first of 4 packets reads "data packet 0 of 4".
std::string lostPacketReason(LostPacket lost, uint32_t index, uint32_t count) {
    switch (lost) {
        case LostPacket::DataPacket:
            return "a data packet could not be sent";
        case LostPacket::NumberedPacket:
            return "data packet " + std::to_string(index) + " of " + std::to_string(count) +
                   " could not be sent";
        case LostPacket::CodeOptionPagePacket:
            return "a code option page packet could not be sent";
    }
    // Reached only for a value outside the three named cases.
    return "a packet could not be sent";
}

}  // namespace

// The array's order must match the BootLoaderCommands enum, since the enum value is the index.
const CommandSet& commandSetOf(const ChipRecord& record) {
    return *kCommandSets[static_cast<std::size_t>(record.commands)];
}

bool layoutFitsImage(JobRun& run) {
    const FlashLayout& layout = run.layout();
    const ChipRecord& record = run.record();
    // Checks each range a later step takes from the image (data span, code option, checksum
    // length, image length) against the buffer, so no subspan in this file can run past it.
    const bool fits = programmedImageSpan(record, layout).end <= kFirmwareImageSize &&
                      codeOptionOffset(layout) + kCodeOptionSize <= kFirmwareImageSize &&
                      layout.checksumLength <= kFirmwareImageSize &&
                      layout.imageLength <= kFirmwareImageSize;
    if (fits) return true;
    return run.fail("memory layout", "the memory layout reaches past the image buffer");
}

bool comparePassword(JobRun& run, const CommandSet& set) {
    static constexpr std::array<uint8_t, 4> kNoPassword{};
    const std::string_view step = set.stepName(IspStep::ComparePassword);
    const uint8_t* password = run.job().password;
    // The 64-byte form carries no password, so only the others need one.
    if (password == nullptr && set.form == PayloadForm::Short)
        return run.fail(step, "no ISP password given");
    // A form without a password but with no job password sends four zero bytes in its place.
    const std::span<const uint8_t, 4> bytes =
        password != nullptr ? std::span<const uint8_t, 4>(password, 4) : kNoPassword;
    return run.checkStep(run.isp().comparePassword(set, bytes), step);
}

bool erase(JobRun& run, const CommandSet& set, int progressDivisor) {
    run.enterStage(RunStage::Erase);
    const FlashLayout& layout = run.layout();
    // The erase count goes to the device as one byte, so only its low 8 bits are sent.
    const auto value = static_cast<uint8_t>(layout.eraseCount);
    if (!run.checkStep(run.isp().enableErase(set, layout.eraseAddress, value),
                       set.stepName(IspStep::EnableErase)))
        return false;
    const bool longForms = set.form == PayloadForm::Long;
    const unsigned waitsPerStep = longForms ? layout.eraseWaitFactor : 1u;
    for (int position = 1; position <= kEraseSteps; ++position) {
        // Integer division: with progressDivisor 2, step 1 leaves the bar at 0 and step 100 puts
        // it at 50.
        run.setProgress(position / progressDivisor);
        for (unsigned k = 0; k < waitsPerStep; ++k) run.delayMs(run.job().eraseStepDelay);
    }
    // Long forms skip Get Erase Result; the following blankCheck reads the erase's reply through
    // readSum.
    if (longForms) return true;  // the blank sum is the erase's reply
    return run.checkStep(run.isp().getEraseResult(set), set.stepName(IspStep::GetEraseResult));
}

bool blankCheck(JobRun& run, const CommandSet& set) {
    uint16_t sum = 0;
    if (!readSum(run, set, "blank check", sum)) return false;
    return run.checkSum("blank check", run.layout().blankChecksum, sum);
}

bool enableProgram(JobRun& run, const CommandSet& set) {
    run.enterStage(RunStage::Data);
    return run.checkStep(
        run.isp().enableProgram(set, run.record().dataStartAddress, run.layout().packetCount),
        set.stepName(IspStep::EnableProgram));
}

// packetSize must not be 0; bytes past the last whole packet are not sent, since count is size /
// packetSize.
bool sendPackets(JobRun& run, const CommandSet& set, std::span<const uint8_t> bytes,
                 std::size_t packetSize, const PacketPacing& pacing, LostPacket lost) {
    const auto count = static_cast<uint32_t>(bytes.size() / packetSize);
    for (uint32_t i = 0; i < count; ++i) {
        if (!run.isp().sendData(bytes.subspan(i * packetSize, packetSize)))
            return run.failTransfer("SendData", lostPacketReason(lost, i, count));
        if (pacing.progressScale != 0) {
            // The product is taken in 64 bits so progressScale × i cannot overflow. With scale
            // 100, divisor 1, base 0 and 4 packets, the bar goes 0, 25, 50, 75, since i counts
            // from 0.
            const uint64_t position =
                uint64_t{pacing.progressScale} * i / count / pacing.progressDivisor +
                pacing.progressBase;
            run.setProgress(static_cast<int>(position));
        }
        // The delay comes before the acknowledgement check, so each packet waits its pacing even
        // when the set acknowledges packets.
        run.delayMs(pacing.delayFactor * run.job().packetDelay);
        if (set.acknowledgesPackets && !run.isp().packetAcknowledged())
            return run.fail("packet acknowledgement",
                            "data packet " + std::to_string(i) + " was not acknowledged");
    }
    return true;
}

std::span<const uint8_t> imageData(JobRun& run) {
    const ImageSpan span = programmedImageSpan(run.record(), run.layout());
    // layoutFitsImage must have passed, since this subspan trusts the span's end.
    return run.image().subspan(span.begin, span.end - span.begin);
}

bool verify(JobRun& run, const CommandSet& set) {
    run.enterStage(RunStage::Verify);
    uint16_t sum = 0;
    if (!readSum(run, set, "verify", sum)) return false;
    const FlashLayout& layout = run.layout();
    const auto image = run.image();
    // Long forms compare a word sum over imageLength; the others compare a byte sum over
    // checksumLength, cut to its low 16 bits to match the chip's 16-bit sum.
    const uint16_t expected =
        set.form == PayloadForm::Long
            ? imageWordSum(image.first(layout.imageLength))
            : static_cast<uint16_t>(imageByteSum(image.first(layout.checksumLength)));
    return run.checkSum("verify", expected, sum);
}

bool returnUserMode(JobRun& run, const CommandSet& set) {
    run.enterStage(RunStage::ReturnToUserMode);
    // The command always goes out; its result matters only for sets that confirm user mode.
    const IspResult result = run.isp().returnUserMode(set);
    // Send only: the chip leaves its boot loader, and most sets leave nothing to check.
    if (!set.confirmsUserMode) return true;
    return run.checkStep(result, set.stepName(IspStep::ReturnUserMode));
}

std::size_t codeOptionOffset(const FlashLayout& layout) {
    // The layout gives a program-word address; each word is two image bytes, so word 0x0FFC lies
    // at byte 0x1FF8.
    return 2 * std::size_t{layout.codeOptionAddress};
}

CodeOption imageCodeOption(JobRun& run) {
    CodeOption option{};
    const auto bytes = run.image().subspan(codeOptionOffset(run.layout()), kCodeOptionSize);
    std::copy(bytes.begin(), bytes.end(), option.begin());
    return option;
}

bool readCodeOption(JobRun& run, const CommandSet& set, std::span<uint32_t> words) {
    const std::string_view step = set.stepName(IspStep::GetCodeOption);
    if (!run.checkStep(run.isp().getCodeOption(set, words), step)) return false;
    // The busy poll takes any word F0F0F0F0 for busy: such a word is the poll giving up,
    // never the chip's code option.
    if (set.fetch == ReplyFetch::BusyPoll &&
        std::find(words.begin(), words.end(), kBusyStatus) != words.end())
        return run.fail(step, "the device was still busy after the last poll");
    return true;
}

bool readCodeOption(JobRun& run, const CommandSet& set, CodeOption& option) {
    std::array<uint32_t, 2> words{};
    if (!readCodeOption(run, set, words)) return false;
    // Word 0 fills bytes 0..3 and word 1 bytes 4..7, each little-endian, matching the byte order
    // of the image's code option.
    storeLe32(option, 0, words[0]);
    storeLe32(option, 4, words[1]);
    return true;
}

bool updateCodeOption(JobRun& run, const CommandSet& set) {
    run.enterStage(RunStage::CodeOptionUpdate);
    CodeOption device{};
    if (!readCodeOption(run, set, device)) return false;
    const uint16_t mask = run.layout().securityMask;
    // The image's code option is written only when byte 6 has every bit of the mask's low byte
    // set; otherwise the step passes without writing.
    if ((device[kCodeOptionByte6] & (mask & 0xFF)) != mask) return true;
    const CodeOption wanted = imageCodeOption(run);
    if (!run.checkStep(run.isp().setCodeOption(set, loadLe32(wanted, 0), loadLe32(wanted, 4)),
                       set.stepName(IspStep::SetCodeOption)))
        return false;
    CodeOption readBack{};
    // The read-back only has to succeed; its bytes are not compared with what was written.
    return readCodeOption(run, set, readBack);
}

}  // namespace kzisp
