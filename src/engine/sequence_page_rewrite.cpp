// Program and verify the main flash, then rewrite the code-option page when the chip's
// security bit allows it: from the program's page template (KZM30880D and KZM30880F), or
// from the image itself (KZM323100B).
#include "engine/sequence_page_rewrite.h"

#include <algorithm>

#include "bytes/little_endian.h"
#include "catalogue/chip_catalogue.h"
#include "engine/job_run.h"
#include "engine/sequences.h"
#include "image/firmware_image.h"
#include "isp/isp_client.h"

namespace kzisp {

namespace {

constexpr int kEraseSteps = 100;
constexpr int kPageEraseWaits = 10;
constexpr uint8_t kPageEraseValue = 1;
constexpr uint16_t kErasedPageSum = 0xFE00;  // 512 bytes of 0xFF
constexpr uint8_t kArea0 = 0;                // sums to the end of the main flash
constexpr uint8_t kArea1 = 1;                // sums to the end of the 512-byte page
constexpr std::size_t kCodeOptionSize = 8;
constexpr std::size_t kSecurityByte = 14;  // of the tail: code option byte 6

// The template page: words 0x0F00..0x0FFF, the code option in its last four words.
constexpr uint16_t kEPageWord = 0x0F00;
constexpr uint16_t kECodeOptionWord = 0x0FFC;
constexpr std::size_t kECodeOptionImageOffset = 0x1FF8;
constexpr std::size_t kTemplateTail = kPageTemplateSize - kCodeOptionTailSize;
constexpr std::size_t kTemplateCodeOption = kPageTemplateSize - kCodeOptionSize;
constexpr std::size_t kTemplatePacket = 8;

// The image page: words 0x3F00..0x3FFF, image bytes 0x7E00..0x7FFF.
constexpr uint16_t kFPageWord = 0x3F00;
constexpr std::size_t kFPageImageOffset = 0x7E00;
constexpr std::size_t kFPageSize = 512;
constexpr std::size_t kFPagePacket = 64;
constexpr std::size_t kFTailImageOffset = kFPageImageOffset + kFPageSize - kCodeOptionTailSize;

// The main data phase: where it starts, its packets and how it moves the bar.
struct DataPhase {
    uint16_t wordAddress;
    std::size_t imageOffset;
    std::size_t packetSize;
    uint32_t progressDivisor;  // the phase owns 1/divisor of the bar ...
    uint32_t progressBase;     // ... from this position
    int delayFactor;           // times packetDelay after each packet
};

constexpr DataPhase kEData{8, 16, 8, 1, 1, 1};
constexpr DataPhase kFData{0, 0, 64, 2, 51, 2};

// The layout table decides every range read from the image; refuse one that would reach
// past the buffer before anything is sent.
bool layoutFitsImage(JobRun& run, const DataPhase& phase) {
    const FlashLayout& layout = run.layout();
    const bool fits =
        phase.imageOffset + phase.packetSize * layout.packetCount <= kFirmwareImageSize &&
        layout.checksumLength <= kFirmwareImageSize;
    if (fits) return true;
    return run.Fail("memory layout", "the memory layout reaches past the image buffer");
}

bool comparePassword(JobRun& run) {
    const uint8_t* password = run.job().password;
    if (password == nullptr) return run.Fail("CompareISPPassword_02", "no ISP password given");
    return run.CheckStep(
        run.isp().comparePassword(kFirstCommandSet, std::span<const uint8_t, 4>(password, 4)),
        "CompareISPPassword_02");
}

bool eraseAndBlankCheck(JobRun& run, uint32_t progressDivisor) {
    const FlashLayout& layout = run.layout();
    const auto value = static_cast<uint8_t>(layout.eraseCount);
    if (!run.CheckStep(run.isp().enableErase(kFirstCommandSet, layout.eraseAddress, value),
                       "EnableErase_04"))
        return false;
    for (int position = 1; position <= kEraseSteps; ++position) {
        run.SetProgress(position / static_cast<int>(progressDivisor));
        run.DelayMs(run.job().eraseStepDelay);
    }
    if (!run.CheckStep(run.isp().getEraseResult(kFirstCommandSet), "GetEraseResult_04"))
        return false;
    uint16_t sum = 0;
    if (!run.CheckStep(run.isp().getCheckSum(kFirstCommandSet, 0, kArea0, sum), "GetCheckSum_06"))
        return false;
    return run.CheckSum("blank check", layout.blankChecksum, sum);
}

bool programMain(JobRun& run, const DataPhase& phase) {
    const uint32_t packets = run.layout().packetCount;
    if (!run.CheckStep(run.isp().enableProgram(kFirstCommandSet, phase.wordAddress,
                                               static_cast<uint16_t>(packets)),
                       "EnableProgram_05"))
        return false;
    const auto image = run.image();
    for (uint32_t i = 0; i < packets; ++i) {
        const auto packet =
            image.subspan(phase.imageOffset + phase.packetSize * i, phase.packetSize);
        if (!run.isp().sendData(packet))
            return run.Fail("SendData", "a data packet could not be sent");
        run.SetProgress(
            static_cast<int>(95 * i / packets / phase.progressDivisor + phase.progressBase));
        run.DelayMs(phase.delayFactor * run.job().packetDelay);
    }
    return true;
}

bool verify(JobRun& run) {
    uint16_t sum = 0;
    if (!run.CheckStep(run.isp().getCheckSum(kFirstCommandSet, 0, kArea0, sum), "GetCheckSum_06"))
        return false;
    const auto expected =
        static_cast<uint16_t>(ImageByteSum(run.image().first(run.layout().checksumLength)));
    return run.CheckSum("verify", expected, sum);
}

bool readCodeOptionTail(JobRun& run, CodeOptionTail& tail) {
    std::array<uint32_t, 4> words{};
    if (!run.CheckStep(run.isp().getCodeOption(kFirstCommandSet, words), "GetCodeOption_09"))
        return false;
    for (std::size_t k = 0; k < words.size(); ++k) storeLe32(tail, 4 * k, words[k]);
    return true;
}

bool chipProtected(JobRun& run, const CodeOptionTail& chip) {
    return (chip[kSecurityByte] & (run.layout().securityMask & 0xFF)) == 0;
}

bool erasePage(JobRun& run, uint16_t pageWord) {
    if (!run.CheckStep(run.isp().enableErase(kFirstCommandSet, pageWord, kPageEraseValue),
                       "EnableErase_04"))
        return false;
    for (int i = 0; i < kPageEraseWaits; ++i) run.DelayMs(run.job().eraseStepDelay);
    uint16_t sum = 0;
    if (!run.CheckStep(run.isp().getCheckSum(kFirstCommandSet, pageWord, kArea1, sum),
                       "GetCheckSum_06"))
        return false;
    return run.CheckSum("code option page erase", kErasedPageSum, sum);
}

// Until the last packet announced by Enable Program has arrived, the chip takes whatever
// comes next as page data: after a packet that could not be sent, a checksum command
// would land in the page, on the code option when it is the last packet. So a lost
// packet ends the rewrite at once, leaving the page erased or partly written but its
// code option erased rather than garbage, and the chip open to another run.
bool sendPagePackets(JobRun& run, std::span<const uint8_t> bytes, std::size_t packetSize) {
    for (std::size_t at = 0; at + packetSize <= bytes.size(); at += packetSize) {
        if (!run.isp().sendData(bytes.subspan(at, packetSize)))
            return run.Fail("SendData", "a code option page packet could not be sent");
        run.DelayMs(run.job().packetDelay);
    }
    return true;
}

bool checkPage(JobRun& run, uint16_t fromWord, std::span<const uint8_t> written) {
    uint16_t sum = 0;
    if (!run.CheckStep(run.isp().getCheckSum(kFirstCommandSet, fromWord, kArea1, sum),
                       "GetCheckSum_06"))
        return false;
    return run.CheckSum("code option page", static_cast<uint16_t>(ImageByteSum(written)), sum);
}

bool rewriteTemplatePage(JobRun& run, const TemplatePageRewrite& rewrite,
                         const CodeOptionTail& chip) {
    if (rewrite.rewritesWholePage && !erasePage(run, kEPageWord)) return false;
    auto& page = run.state().pageTemplate;
    CodeOptionTail tail{};
    MergePageTail(run.record(), chip,
                  run.image().subspan<kECodeOptionImageOffset, kCodeOptionSize>(), tail);
    std::copy(tail.begin(), tail.end(), page.begin() + kTemplateTail);
    const std::span<const uint8_t> whole(page);
    const auto option = whole.subspan(kTemplateCodeOption, kCodeOptionSize);
    if (!run.CheckStep(run.isp().enableProgram(kFirstCommandSet, kECodeOptionWord, 1),
                       "EnableProgram_05"))
        return false;
    if (!sendPagePackets(run, option, kCodeOptionSize)) return false;
    if (!rewrite.rewritesWholePage) return checkPage(run, kECodeOptionWord, option);
    const auto rest = whole.first(kTemplateCodeOption);
    const auto count = static_cast<uint16_t>(rest.size() / kTemplatePacket);
    if (!run.CheckStep(run.isp().enableProgram(kFirstCommandSet, kEPageWord, count),
                       "EnableProgram_05") ||
        !sendPagePackets(run, rest, kTemplatePacket))
        return false;
    return checkPage(run, kEPageWord, whole);
}

bool rewriteImagePage(JobRun& run, const CodeOptionTail& chip) {
    if (!erasePage(run, kFPageWord)) return false;
    const auto image = run.image();
    // Stays merged in the image: the next chip's values replace these bytes again.
    MergeImageTail(chip, image.subspan<kFTailImageOffset, kCodeOptionTailSize>());
    const auto page = image.subspan<kFPageImageOffset, kFPageSize>();
    constexpr auto count = static_cast<uint16_t>(kFPageSize / kFPagePacket);
    if (!run.CheckStep(run.isp().enableProgram(kFirstCommandSet, kFPageWord, count),
                       "EnableProgram_05"))
        return false;
    return sendPagePackets(run, page, kFPagePacket) && checkPage(run, kFPageWord, page);
}

bool finish(JobRun& run) {
    run.SetProgress(100);
    (void)run.isp().returnUserMode(kFirstCommandSet);  // send-only; the chip leaves its boot loader
    return true;
}

}  // namespace

bool MergePageTail(const ChipRecord& record, const CodeOptionTail& chip,
                   std::span<const uint8_t, 8> imageCodeOption, CodeOptionTail& tail) {
    const TemplatePageRewrite* rewrite = record.templatePageRewrite;
    if (rewrite == nullptr) return false;
    std::copy_n(chip.begin(), kCodeOptionTailSize - kCodeOptionSize, tail.begin());
    std::copy(imageCodeOption.begin(), imageCodeOption.end(),
              tail.begin() + kCodeOptionTailSize - kCodeOptionSize);
    tail[10] = chip[10];
    tail[11] = static_cast<uint8_t>((chip[11] | rewrite->chipOr11) &
                                    (imageCodeOption[3] | rewrite->imageOr11));
    tail[14] = static_cast<uint8_t>((imageCodeOption[6] | rewrite->imageOr14) &
                                    (chip[14] | rewrite->chipOr14));
    return true;
}

void MergeImageTail(const CodeOptionTail& chip, std::span<uint8_t, kCodeOptionTailSize> image) {
    constexpr std::size_t kTakenBytes = 14;  // the image keeps bytes 14 and 15
    constexpr uint8_t kChipBitsOf11 = 0x03;
    const uint8_t kept11 = image[11] & static_cast<uint8_t>(~kChipBitsOf11);
    std::copy_n(chip.begin(), kTakenBytes, image.begin());
    image[11] = static_cast<uint8_t>(kept11 | (chip[11] & kChipBitsOf11));
}

bool ProgramThenRewriteTemplatePage(JobRun& run) {
    const TemplatePageRewrite* rewrite = run.record().templatePageRewrite;
    if (rewrite == nullptr)
        return run.Fail("code option page", "this chip has no code-option page rewrite");
    if (!layoutFitsImage(run, kEData) || !comparePassword(run)) return false;
    run.SetStage(0);
    run.SetProgress(0);
    if (rewrite->erasesMainFlash && !eraseAndBlankCheck(run, 1)) return false;
    run.SetStage(1);
    run.SetProgress(0);
    if (!programMain(run, kEData) || !verify(run)) return false;
    CodeOptionTail chip{};
    if (!readCodeOptionTail(run, chip)) return false;
    if (!chipProtected(run, chip) && !rewriteTemplatePage(run, *rewrite, chip)) return false;
    return finish(run);
}

bool ProgramThenRewriteImagePage(JobRun& run) {
    if (!layoutFitsImage(run, kFData) || !comparePassword(run)) return false;
    run.SetStage(0);  // the device check has put the bar to 0
    if (!eraseAndBlankCheck(run, 2)) return false;
    run.SetStage(1);
    if (!programMain(run, kFData) || !verify(run)) return false;
    CodeOptionTail chip{};
    if (!readCodeOptionTail(run, chip)) return false;
    if (!chipProtected(run, chip) && !rewriteImagePage(run, chip)) return false;
    return finish(run);
}

}  // namespace kzisp
