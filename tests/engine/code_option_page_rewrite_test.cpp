#include "engine/code_option_page_rewrite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "engine/exchange_trace.h"
#include "engine/page_template.h"
#include "support/engine_harness.h"

namespace kzisp::test {
namespace {

using Bytes = std::vector<uint8_t>;

// The chip's code-option page tail as the simulator starts with it: co[14] = 0xF2 has the
// security bit (mask 0x02) set, so the chip is open; 0xF0 there protects it.
const char kOpenTail[] = "10111213141516172021A50F2425F227";
const char kProtectedTail[] = "10111213141516172021A50F2425F027";
// The image's 8 code option bytes.
const Bytes kImageOption{0x30, 0x31, 0x32, 0xF0, 0x34, 0x35, 0x0D, 0x37};

Bytes flashRange(const EngineHarness& h, uint32_t offset, uint32_t length) {
    const Bytes flash = h.device->flash();
    return {flash.begin() + offset, flash.begin() + offset + length};
}

Bytes imageRange(const EngineHarness& h, uint32_t offset, uint32_t length) {
    return {h.image.data.begin() + offset, h.image.data.begin() + offset + length};
}

void putImage(EngineHarness& h, uint32_t offset, const Bytes& bytes) {
    std::copy(bytes.begin(), bytes.end(), h.image.data.begin() + offset);
}

std::string failedStep(const EngineHarness& h) {
    const auto failures = h.host.failures();
    return failures.empty() ? "" : failures.front().step;
}

// Progress of the template page rewrite: erase steps (KZM30880D only), then the data phase at
// (95·i)/n + 1, then 100 once the code option is settled.
std::vector<int> progressE(bool chipErase, uint32_t n) {
    std::vector<int> progress{0};
    for (int p = 1; chipErase && p <= 100; ++p) progress.push_back(p);
    progress.push_back(0);
    for (uint32_t i = 0; i < n; ++i) progress.push_back(static_cast<int>(95 * i / n + 1));
    progress.push_back(100);
    return progress;
}

struct TemplateCase {
    const char* name;
    const char* spec;
    const char* trace;
    const char* waits;
    Bytes tailAfter;  // flash 0x1FF0..0x1FFF after the run
};

class TemplatePageRewriteRun : public ::testing::TestWithParam<TemplateCase> {};

TEST_P(TemplatePageRewriteRun, ProgramsVerifiesAndSettlesTheCodeOption) {
    const TemplateCase& c = GetParam();
    EngineHarness h(c.spec);
    putImage(h, 0x1FF8, kImageOption);
    const bool chipErase = h.record().id == 8;
    const uint32_t n = h.chipMemory().packetCount;

    ASSERT_TRUE(h.run()) << failedStep(h);

    EXPECT_EQ(commandTrace(h.device->exchangeLog()), c.trace);
    EXPECT_EQ(waitSummary(h.clock.waits()), c.waits);
    EXPECT_EQ(h.host.progress(), progressE(chipErase, n));
    EXPECT_EQ(h.host.stages(), (std::vector<int>{0, 1}));
    EXPECT_TRUE(h.flashHolds(0, h.chipMemory().checksumLength));
    EXPECT_EQ(flashRange(h, 0x1FF0, 16), c.tailAfter);
    EXPECT_EQ(imageRange(h, 0x1FF8, 8),
              kImageOption);  // the template rewrite leaves the image alone
    EXPECT_EQ(h.protocolErrors(), "");
    EXPECT_FALSE(h.device->inBootLoader());
}

// KZM30880D open: T[0x1FB] = (0x0F | 0xFE) & (0xF0 | 0x01) = 0xF1,
// T[0x1FE] = (0x0D | 0x70) & (0xF2 | 0x1F) = 0x7D. KZM30880F open: T[0x1FB] =
// (0x0F | 0x84) & (0xF0 | 0x7B) = 0x8B, T[0x1FE] = (0x0D | 0xF0) & (0xF2 | 0x0F) = 0xFD,
// and the 8 bytes before the code option are not written.
INSTANTIATE_TEST_SUITE_P(
    Chips, TemplatePageRewriteRun,
    ::testing::Values(
        TemplateCase{"KZM30880DOpen",
                     "KZM30880D:rev=1,codeoption=10111213141516172021A50F2425F227",
                     "boot 01 02 04 06 05 data*830 06 09 09 09 09 04 06 05 data*1 05 data*63 06 07",
                     "D10 I5x2 D11x100 I150 I5 D1x830 I150 D11x10 I150 I5 D1 I5 D1x63 I150",
                     {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x30, 0x31, 0xA5, 0xF1, 0x34,
                      0x35, 0x7D, 0x37}},
        TemplateCase{"KZM30880DProtected",
                     "KZM30880D:rev=1,codeoption=10111213141516172021A50F2425F027",
                     "boot 01 02 04 06 05 data*830 06 09 09 09 09 07",
                     "D10 I5x2 D11x100 I150 I5 D1x830 I150",
                     {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x20, 0x21, 0xA5, 0x0F, 0x24,
                      0x25, 0xF0, 0x27}},
        TemplateCase{"KZM30880FOpen",
                     "KZM30880F:codeoption=10111213141516172021A50F2425F227",
                     "boot 01 02 05 data*830 06 09 09 09 09 05 data*1 06 07",
                     "D10 I5x3 D1x830 I150 I5 D1 I150",
                     {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x30, 0x31, 0xA5, 0x8B, 0x34,
                      0x35, 0xFD, 0x37}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(TemplatePageRewrite, KZM30880DWritesTheWholePageFromTheTemplate) {
    EngineHarness h(std::string("KZM30880D:rev=1,codeoption=") + kOpenTail);
    putImage(h, 0x1FF8, kImageOption);
    ASSERT_TRUE(h.run()) << failedStep(h);

    const auto& fixed = codeOptionPageTemplate();
    EXPECT_EQ(flashRange(h, 0x1E00, 0x1F0), Bytes(fixed.begin(), fixed.begin() + 0x1F0));
    // The engine's copy keeps this run's tail; the constant template stays erased there.
    const auto& kept = h.engine.state().pageTemplate;
    EXPECT_EQ(Bytes(kept.begin() + 0x1F0, kept.end()), flashRange(h, 0x1FF0, 16));
    EXPECT_TRUE(
        std::all_of(fixed.begin() + 0x1F0, fixed.end(), [](uint8_t b) { return b == 0xFF; }));
}

// A code option or page packet that cannot be sent ends the run at once: anything sent
// after it would be taken as the missing page data, the code option included.
TEST(TemplatePageRewrite, LostCodeOptionPacketFailsWithTheCodeOptionStillErased) {
    EngineHarness probe("KZM30880D:rev=1");
    ASSERT_TRUE(probe.run());
    const auto report = packetReport(probe.device->exchangeLog(), 0x0FFC, 0);
    ASSERT_TRUE(report);

    EngineHarness h("KZM30880D:rev=1,fault=sendfail@report=" + std::to_string(*report));
    EXPECT_FALSE(h.run());
    EXPECT_EQ(failedStep(h), "SendData");
    // The lost packet is the last report: nothing followed it.
    EXPECT_EQ(commandTrace(h.device->exchangeLog()),
              "boot 01 02 04 06 05 data*830 06 09 09 09 09 04 06 05 data*1");
    EXPECT_FALSE(h.device->exchangeLog().back().ok);
    EXPECT_EQ(flashRange(h, 0x1E00, 512), Bytes(512, 0xFF));
    EXPECT_TRUE(h.device->inBootLoader());
    EXPECT_EQ(h.protocolErrors(), "");
}

struct TailCase {
    const char* name;
    uint32_t record;
    uint8_t chip11, image11, chip14, image14;
    uint8_t tail11, tail14;
};

class PageTailMerge : public ::testing::TestWithParam<TailCase> {};

// KZM30880D: byte 11 takes bit 0 from the chip, bits 1 to 7 from the image; byte 14 has
// bit 4 always 1, bits 5 and 6 from the chip, bits 0 to 3 from the image, bit 7 when both.
TEST_P(PageTailMerge, CombinesChipAndImageBits) {
    const TailCase& c = GetParam();
    CodeOptionTail chip{};
    for (std::size_t i = 0; i < chip.size(); ++i) chip[i] = static_cast<uint8_t>(0x40 + i);
    chip[11] = c.chip11;
    chip[14] = c.chip14;
    std::array<uint8_t, 8> image{0x90, 0x91, 0x92, c.image11, 0x94, 0x95, c.image14, 0x97};
    CodeOptionTail tail{};
    ASSERT_TRUE(mergePageTail(kChipRecords.at(c.record), chip, image, tail));
    const CodeOptionTail expected{0x40, 0x41, 0x42, 0x43,     0x44, 0x45, 0x46,     0x47,
                                  0x90, 0x91, 0x4A, c.tail11, 0x94, 0x95, c.tail14, 0x97};
    EXPECT_EQ(tail, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PageTailMerge,
    ::testing::Values(TailCase{"KZM30880DChipClears11", 8, 0x00, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF},
                      TailCase{"KZM30880DChipClears14", 8, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0x1F},
                      TailCase{"KZM30880DImageClearsAll", 8, 0xFF, 0x00, 0xFF, 0x00, 0x01, 0x70},
                      TailCase{"KZM30880FChipClears", 15, 0x00, 0xFF, 0x00, 0xFF, 0x84, 0x0F},
                      TailCase{"KZM30880FImageClears", 15, 0xFF, 0x00, 0xFF, 0x00, 0x7B, 0xF0}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(PageTailMerge, RefusesRecordsWithoutAPageRewrite) {
    CodeOptionTail tail{};
    tail.fill(0x5A);
    EXPECT_FALSE(mergePageTail(kChipRecords.at(lookupChipIndex("KZM323100B")), CodeOptionTail{},
                               std::array<uint8_t, 8>{}, tail));
    EXPECT_EQ(tail[0], 0x5A);
}

// The image page rewrite (KZM323100B): erase fills the bar to 50, data from 51 to at most 98.
std::vector<int> progressF(uint32_t n) {
    std::vector<int> progress{0};  // the device check starts the bar at 0
    for (int p = 1; p <= 100; ++p) progress.push_back(p / 2);
    for (uint32_t i = 0; i < n; ++i) progress.push_back(static_cast<int>(95 * i / n / 2 + 51));
    progress.push_back(100);
    return progress;
}

const Bytes kImageTail{0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47,
                       0x50, 0x51, 0x52, 0xF0, 0x54, 0x55, 0x0E, 0x57};

TEST(ImagePageRewrite, OpenChipGetsThePageFromTheMergedImage) {
    EngineHarness h(std::string("KZM323100B:codeoption=") + kOpenTail);
    putImage(h, 0x7FF0, kImageTail);
    const uint32_t n = h.chipMemory().packetCount;
    ASSERT_TRUE(h.run()) << failedStep(h);

    EXPECT_EQ(commandTrace(h.device->exchangeLog()),
              "boot 01 02 04 06 05 data*472 06 09 09 09 09 04 06 05 data*8 06 07");
    EXPECT_EQ(waitSummary(h.clock.waits()),
              "D10 I5x2 D17x100 I150 I5 D2x472 I150 D17x10 I150 I5 D1x8 I150");
    const std::vector<int> progress = h.host.progress();
    EXPECT_EQ(progress, progressF(n));
    EXPECT_EQ(progress[101], 51);
    EXPECT_EQ(progress[100 + n], 98);
    // The chip's bytes 0..13, but bits 2..7 of byte 11 and the last two bytes the image's.
    const Bytes merged{0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
                       0x20, 0x21, 0xA5, 0xF3, 0x24, 0x25, 0x0E, 0x57};
    EXPECT_EQ(flashRange(h, 0x7FF0, 16), merged);
    EXPECT_TRUE(h.flashHolds(0, h.chipMemory().checksumLength));
    EXPECT_TRUE(h.flashHolds(0x7E00, 512 - 16));
    // The merge is the chip's alone: the image stays as loaded for the next chip.
    EXPECT_EQ(imageRange(h, 0x7FF0, 16), kImageTail);
    EXPECT_EQ(h.protocolErrors(), "");
    EXPECT_FALSE(h.device->inBootLoader());
}

TEST(ImagePageRewrite, ProtectedChipKeepsPageAndImage) {
    EngineHarness h(std::string("KZM323100B:codeoption=") + kProtectedTail);
    putImage(h, 0x7FF0, kImageTail);
    const Bytes pageBefore = flashRange(h, 0x7E00, 512);
    ASSERT_TRUE(h.run()) << failedStep(h);

    EXPECT_EQ(commandTrace(h.device->exchangeLog()),
              "boot 01 02 04 06 05 data*472 06 09 09 09 09 07");
    EXPECT_EQ(waitSummary(h.clock.waits()), "D10 I5x2 D17x100 I150 I5 D2x472 I150");
    EXPECT_EQ(h.host.progress(), progressF(h.chipMemory().packetCount));
    EXPECT_EQ(imageRange(h, 0x7FF0, 16), kImageTail);
    EXPECT_EQ(flashRange(h, 0x7E00, 512), pageBefore);
    EXPECT_TRUE(h.flashHolds(0, h.chipMemory().checksumLength));
    EXPECT_EQ(h.protocolErrors(), "");
}

// The last page packet carries the code option; lost, it must not be followed by a
// command the chip would write there.
TEST(ImagePageRewrite, LostLastPagePacketFailsWithTheCodeOptionStillErased) {
    EngineHarness probe("KZM323100B");
    ASSERT_TRUE(probe.run());
    const auto report = packetReport(probe.device->exchangeLog(), 0x3F00, 7);
    ASSERT_TRUE(report);

    EngineHarness h("KZM323100B:fault=sendfail@report=" + std::to_string(*report));
    EXPECT_FALSE(h.run());
    EXPECT_EQ(failedStep(h), "SendData");
    EXPECT_EQ(commandTrace(h.device->exchangeLog()),
              "boot 01 02 04 06 05 data*472 06 09 09 09 09 04 06 05 data*8");
    EXPECT_FALSE(h.device->exchangeLog().back().ok);
    EXPECT_EQ(flashRange(h, 0x7FC0, 64), Bytes(64, 0xFF));
    EXPECT_TRUE(h.device->inBootLoader());
    EXPECT_EQ(h.protocolErrors(), "");
}

TEST(ImagePageRewrite, WrongPageEraseSumFailsBeforeWriting) {
    EngineHarness h("KZM323100B:fault=checksum@cmd=06#3");
    EXPECT_FALSE(h.run());
    EXPECT_EQ(failedStep(h), "code option page erase");
    EXPECT_EQ(commandTrace(h.device->exchangeLog()),
              "boot 01 02 04 06 05 data*472 06 09 09 09 09 04 06");
}

}  // namespace
}  // namespace kzisp::test
