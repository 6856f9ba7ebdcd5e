#include "cli/terminal_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace kzisp::cli {
namespace {

std::size_t redraws(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\r'));
}

// The engine reports progress once per data packet, mostly at the same percentage.
TEST(TerminalHostBar, RedrawsOnlyWhenWhatItShowsChanges) {
    std::ostringstream err;
    std::istringstream in;
    TerminalHostOptions options;
    options.liveBar = true;
    TerminalHost host(err, in, options);
    host.stageReached(RunStage::Data);
    for (int i = 0; i < 500; ++i) host.setProgress(i / 100);  // 0 .. 4, a hundred times each
    EXPECT_EQ(redraws(err.str()), 1u + 4u);                   // the stage at 0 %, then 1 % to 4 %
    host.stageReached(RunStage::Verify);                      // same position, new stage
    host.setProgress(4);
    EXPECT_EQ(redraws(err.str()), 6u);
    host.messageBox("Reading the code option failed", "Error", MessageBoxButtons::Ok);
    host.setProgress(4);  // the bar line was ended by the message: drawn anew
    EXPECT_EQ(redraws(err.str()), 7u);
}

TEST(TerminalHostLines, NameEachStageAndEachTenPercentOfIt) {
    std::ostringstream err;
    std::istringstream in;
    TerminalHost host(err, in, TerminalHostOptions{});
    host.setStage(UpdateStage::ChipErasing);
    host.setProgress(0);
    host.stageReached(RunStage::Erase);
    for (int p = 1; p <= 100; ++p) host.setProgress(p / 4);  // up to 25 %
    host.stageReached(RunStage::ReturnToUserMode);
    EXPECT_EQ(err.str(), "Erase\n  erase 10%\n  erase 20%\nReturn to user mode\n");
}

}  // namespace
}  // namespace kzisp::cli
