/*
 * Runs one clean update and one whose command 02 gets a NAK, each on the thread that
 * startUpdateThread starts. Each run must report its outcome once, as the last host event, and
 * only the clean run may leave the image in flash.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/update_worker.h"
#include "support/engine_harness.h"

namespace kzisp::test {
namespace {

TEST(UpdateWorker, ThreadRunsTheJobAndFinishesLast) {
    for (const char* spec : {"KZM30220", "KZM30220:fault=nak@cmd=02"}) {
        SCOPED_TRACE(spec);
        EngineHarness h(spec);
        ASSERT_TRUE(h.prepareJob());
        std::thread worker = startUpdateThread(h.engine, h.job);
        worker.join();

        // Only the unfaulted spec is expected to succeed, so every later check is the same test
        // with its expected value flipped.
        const bool expected = std::string(spec) == "KZM30220";
        EXPECT_EQ(h.host.finished(), std::vector<bool>{expected});
        EXPECT_EQ(h.host.events().back(), expected ? "finished ok" : "finished fail");
        EXPECT_EQ(h.flashHolds(0, h.chipMemory().checksumLength), expected);
    }
}

}  // namespace
}  // namespace kzisp::test
