// Program and verify the main flash, then rewrite the code-option page when the chip's
// security bit allows it: from the program's page template (KZM30880D and KZM30880F), or
// from the image itself (KZM323100B).
#include "engine/code_option_page_rewrite.h"

#include <algorithm>
#include <array>
#include <span>

#include "bytes/little_endian.h"
#include "catalogue/chip_catalogue.h"
#include "engine/job_run.h"
#include "engine/programming_steps.h"
#include "engine/sequences.h"
#include "image/firmware_image.h"
#include "isp/isp_client.h"

namespace kzisp {

namespace {

constexpr int kPageEraseWaits = 10;
constexpr uint8_t kPageEraseValue = 1;
constexpr uint16_t kErasedPageSum = 0xFE00;  // 512 bytes of 0xFF
constexpr uint8_t kPageArea = 1;             // Get Check Sum sums to the end of the page
constexpr std::size_t kPageSize = 512;
constexpr uint16_t kPageWords = kPageSize / 2;
constexpr std::size_t kSecurityByte = 14;  // of the tail: code option byte 6
constexpr std::size_t kTemplateTail = kPageTemplateSize - kCodeOptionTailSize;
constexpr std::size_t kTemplateCodeOption = kPageTemplateSize - kCodeOptionSize;

// The main data after the erase: the template page's chips fill the whole bar but for the
// last step; the image page's chip gives the erase the first half.
constexpr PacketPacing kTemplateDataPacing{95, 1, 1, 1};
constexpr PacketPacing kImageDataPacing{95, 2, 51, 2};
constexpr PacketPacing kPagePacing{0, 1, 0, 1};  // the bar stays where the data left it

// The code option words sit at the end of their flash page; the page starts at the page
// boundary below them.
uint16_t codeOptionPageWord(const FlashLayout& layout) {
    return static_cast<uint16_t>(layout.codeOptionAddress & ~(kPageWords - 1u));
}

std::size_t packetSize(JobRun& run) {
    return static_cast<std::size_t>(run.record().reportSize);
}

bool readCodeOptionTail(JobRun& run, const CommandSet& set, CodeOptionTail& tail) {
    std::array<uint32_t, 4> words{};
    if (!readCodeOption(run, set, words)) return false;
    for (std::size_t k = 0; k < words.size(); ++k) storeLe32(tail, 4 * k, words[k]);
    return true;
}

bool chipProtected(JobRun& run, const CodeOptionTail& chip) {
    return (chip[kSecurityByte] & (run.layout().securityMask & 0xFF)) == 0;
}

bool erasePage(JobRun& run, const CommandSet& set, uint16_t pageWord) {
    if (!run.checkStep(run.isp().enableErase(set, pageWord, kPageEraseValue),
                       set.stepName(IspStep::EnableErase)))
        return false;
    for (int i = 0; i < kPageEraseWaits; ++i) run.delayMs(run.job().eraseStepDelay);
    uint16_t sum = 0;
    if (!run.checkStep(run.isp().getCheckSum(set, pageWord, kPageArea, sum),
                       set.stepName(IspStep::GetCheckSum)))
        return false;
    return run.checkSum("code option page erase", kErasedPageSum, sum);
}

bool enablePageProgram(JobRun& run, const CommandSet& set, uint16_t word, std::size_t bytes) {
    const auto count = static_cast<uint16_t>(bytes / packetSize(run));
    return run.checkStep(run.isp().enableProgram(set, word, count),
                         set.stepName(IspStep::EnableProgram));
}

// Until the last packet announced by Enable Program has arrived, the chip takes whatever
// comes next as page data: after a packet that could not be sent, a checksum command
// would land in the page, on the code option when it is the last packet. So a lost
// packet ends the rewrite at once, leaving the page erased or partly written but its
// code option erased rather than garbage, and the chip open to another run.
bool writePage(JobRun& run, const CommandSet& set, uint16_t word, std::span<const uint8_t> bytes) {
    return enablePageProgram(run, set, word, bytes.size()) &&
           sendPackets(run, set, bytes, packetSize(run), kPagePacing,
                       LostPacket::CodeOptionPagePacket);
}

bool checkPage(JobRun& run, const CommandSet& set, uint16_t fromWord,
               std::span<const uint8_t> written) {
    uint16_t sum = 0;
    if (!run.checkStep(run.isp().getCheckSum(set, fromWord, kPageArea, sum),
                       set.stepName(IspStep::GetCheckSum)))
        return false;
    return run.checkSum("code option page", static_cast<uint16_t>(imageByteSum(written)), sum);
}

bool rewriteTemplatePage(JobRun& run, const CommandSet& set, const TemplatePageRewrite& rewrite,
                         const CodeOptionTail& chip) {
    const FlashLayout& layout = run.layout();
    const uint16_t pageWord = codeOptionPageWord(layout);
    const auto codeOptionWord = static_cast<uint16_t>(layout.codeOptionAddress);
    if (rewrite.rewritesWholePage && !erasePage(run, set, pageWord)) return false;
    auto& page = run.state().pageTemplate;
    CodeOptionTail tail{};
    mergePageTail(run.record(), chip,
                  run.image().subspan(codeOptionOffset(layout)).first<kCodeOptionSize>(), tail);
    std::copy(tail.begin(), tail.end(), page.begin() + kTemplateTail);
    const std::span<const uint8_t> whole(page);
    const auto option = whole.subspan(kTemplateCodeOption, kCodeOptionSize);
    if (!writePage(run, set, codeOptionWord, option)) return false;
    if (!rewrite.rewritesWholePage) return checkPage(run, set, codeOptionWord, option);
    return writePage(run, set, pageWord, whole.first(kTemplateCodeOption)) &&
           checkPage(run, set, pageWord, whole);
}

bool rewriteImagePage(JobRun& run, const CommandSet& set, const CodeOptionTail& chip) {
    const uint16_t pageWord = codeOptionPageWord(run.layout());
    if (!erasePage(run, set, pageWord)) return false;
    // Merged in a copy: the image stays what was loaded, for every chip after this one.
    std::array<uint8_t, kPageSize> page{};
    const auto imagePage = run.image().subspan(2 * std::size_t{pageWord}, kPageSize);
    std::copy(imagePage.begin(), imagePage.end(), page.begin());
    mergeImageTail(chip, std::span(page).last<kCodeOptionTailSize>());
    return writePage(run, set, pageWord, page) && checkPage(run, set, pageWord, page);
}

// Writes and verifies the image, then reads the code-option tail the chip has now.
bool writeVerifyAndReadTail(JobRun& run, const CommandSet& set, const PacketPacing& pacing,
                            CodeOptionTail& chip) {
    if (!enableProgram(run, set) ||
        !sendPackets(run, set, imageData(run), packetSize(run), pacing, LostPacket::DataPacket) ||
        !verify(run, set))
        return false;
    run.enterStage(RunStage::CodeOptionUpdate);
    return readCodeOptionTail(run, set, chip);
}

bool finish(JobRun& run, const CommandSet& set) {
    run.setProgress(100);
    return returnUserMode(run, set);
}

}  // namespace

bool mergePageTail(const ChipRecord& record, const CodeOptionTail& chip,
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

void mergeImageTail(const CodeOptionTail& chip, std::span<uint8_t, kCodeOptionTailSize> image) {
    constexpr std::size_t kTakenBytes = 14;  // the image keeps bytes 14 and 15
    constexpr uint8_t kChipBitsOf11 = 0x03;
    const uint8_t kept11 = image[11] & static_cast<uint8_t>(~kChipBitsOf11);
    std::copy_n(chip.begin(), kTakenBytes, image.begin());
    image[11] = static_cast<uint8_t>(kept11 | (chip[11] & kChipBitsOf11));
}

bool programThenRewriteTemplatePage(JobRun& run) {
    const TemplatePageRewrite* rewrite = run.record().templatePageRewrite;
    if (rewrite == nullptr)
        return run.fail("code option page", "this chip has no code-option page rewrite");
    const CommandSet& set = commandSetOf(run.record());
    if (!layoutFitsImage(run) || !comparePassword(run, set)) return false;
    run.setStage(UpdateStage::ChipErasing);
    run.setProgress(0);
    if (rewrite->erasesMainFlash && (!erase(run, set, 1) || !blankCheck(run, set))) return false;
    run.setStage(UpdateStage::Programming);
    run.setProgress(0);
    CodeOptionTail chip{};
    if (!writeVerifyAndReadTail(run, set, kTemplateDataPacing, chip)) return false;
    if (!chipProtected(run, chip) && !rewriteTemplatePage(run, set, *rewrite, chip)) return false;
    return finish(run, set);
}

bool programThenRewriteImagePage(JobRun& run) {
    const CommandSet& set = commandSetOf(run.record());
    if (!layoutFitsImage(run) || !comparePassword(run, set)) return false;
    run.setStage(UpdateStage::ChipErasing);  // the device check has put the bar to 0
    if (!erase(run, set, 2) || !blankCheck(run, set)) return false;
    run.setStage(UpdateStage::Programming);
    CodeOptionTail chip{};
    if (!writeVerifyAndReadTail(run, set, kImageDataPacing, chip)) return false;
    if (!chipProtected(run, chip) && !rewriteImagePage(run, set, chip)) return false;
    return finish(run, set);
}

}  // namespace kzisp
