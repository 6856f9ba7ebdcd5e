#include "image/capped_file_read.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>

#include "image_reader_fixture.h"

namespace kzisp {
namespace {

using ::testing::HasSubstr;

class CappedFileReadTest : public ImageReaderTest {};

// A FIFO would block the read until a writer comes; a device node may never end. Both are
// refused at once, in words, and so is a folder.
TEST_F(CappedFileReadTest, OnlyRegularFilesAreRead) {
    const std::filesystem::path fifo = folder() / "fifo.hex";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::filesystem::path regular = folder() / "fw.hex";
    std::ofstream(regular, std::ios::binary) << "abc";
    const struct {
        std::filesystem::path path;
        const char* error;  // empty: read
    } cases[] = {
        {fifo, "it is a FIFO (named pipe), not a regular file"},
        {"/dev/null", "it is a device node, not a regular file"},
        {folder(), "it is a folder, not a regular file"},
        {folder() / "missing.hex", "No such file or directory"},
        {regular, ""},
    };
    for (const auto& c : cases) {
        auto read = std::async(std::launch::async, [&c] { return readFileCapped(c.path, 100); });
        if (read.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            ADD_FAILURE() << "reading " << c.path << " blocks";
            // A writer that comes and goes ends the blocked read, so the test can finish.
            const int fd = ::open(c.path.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        }
        const CappedFileRead result = read.get();
        EXPECT_EQ(result.ok, *c.error == '\0') << c.path;
        EXPECT_EQ(result.error, c.error) << c.path;
        EXPECT_EQ(result.absent, c.path.filename() == "missing.hex") << c.path;
        if (result.ok) {
            EXPECT_EQ(result.bytes, (std::vector<uint8_t>{'a', 'b', 'c'}));
        }
    }
}

TEST_F(CappedFileReadTest, TheCapIsKeptAndAnOverlongFileIsMarked) {
    const std::filesystem::path file = folder() / "fw.bin";
    std::ofstream(file, std::ios::binary) << std::string(70000, 'x');
    for (const std::size_t cap : {std::size_t{69999}, std::size_t{70000}, std::size_t{80000}}) {
        const CappedFileRead result = readFileCapped(file, cap);
        ASSERT_TRUE(result.ok) << cap;
        EXPECT_EQ(result.bytes.size(), std::min<std::size_t>(cap, 70000)) << cap;
        EXPECT_EQ(result.truncated, cap < 70000) << cap;
    }
}

}  // namespace
}  // namespace kzisp
