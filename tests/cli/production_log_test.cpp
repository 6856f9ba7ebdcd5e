// The production log puts each line out in one write. Appended to a file opened for
// appending, one write lands at the end as one piece, so several processes sharing a log
// never mix their lines; two writes (the text, then its newline) could be split by another
// process's line. The workers of one process take turns at the log, which hides a split
// from any test that appends from one process, so the writes themselves are watched here.
#include "cli/production_log.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "json_check.h"

namespace kzisp::cli::test {
namespace {

TEST(ProductionLog, EveryLineLeavesInOneWholeWrite) {
    ProductionLog log;
    std::mutex mutex;
    std::vector<std::string> writes;
    log.writeTo([&](std::string_view bytes, std::string&) {
        std::lock_guard lock(mutex);
        writes.emplace_back(bytes);
        return true;
    });
    log.setFirmwareCrc(0xDE0EF7C6);
    // Several devices at once, as flash --all and station log them, with text that JSON
    // must escape.
    constexpr int kWorkers = 4;
    constexpr int kLines = 25;
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&log, w] {
            for (int i = 0; i < kLines; ++i) {
                FlashReport report;
                report.outcome = i % 2 ? FlashOutcome::Success : FlashOutcome::Failed;
                report.chip = "KZR3011x";
                report.file = "board \"v2\"\n.hex";
                report.id = "sim/" + std::to_string(w);
                report.serial = std::to_string(1000 + i);
                std::string written;
                std::string error;
                EXPECT_TRUE(log.append(report, written, error)) << error;
            }
        });
    }
    for (std::thread& worker : workers) worker.join();
    ASSERT_EQ(writes.size(), static_cast<std::size_t>(kWorkers * kLines));
    for (const std::string& write : writes) {
        ASSERT_FALSE(write.empty());
        EXPECT_EQ(write.find('\n'), write.size() - 1) << "not one whole line: " << write;
        EXPECT_TRUE(JsonCheck::isObject(write)) << write;
    }
}

// A line the log did not take comes back with the reason, for the caller to show.
TEST(ProductionLog, ALineNotWrittenComesBackWithTheReason) {
    ProductionLog log;
    log.writeTo([](std::string_view, std::string& error) {
        error = "cannot write the log: No space left on device";
        return false;
    });
    FlashReport report;
    report.serial = "0000abcd";
    std::string written;
    std::string error;
    EXPECT_FALSE(log.append(report, written, error));
    EXPECT_EQ(error, "cannot write the log: No space left on device");
    EXPECT_NE(written.find("\"serial\":\"0000abcd\""), std::string::npos) << written;
    EXPECT_EQ(written.back(), '\n');
}

}  // namespace
}  // namespace kzisp::cli::test
