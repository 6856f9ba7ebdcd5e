/*
 * Exercises writeFileAtomically and removeStaleTemporaries on real files in a private temporary
 * folder that SetUp empties and recreates and TearDown removes. The successful cases check
 * content, mode, ownership and writing through a symbolic link. Every failing case must return
 * false with a message, leave the old file as it was and leave no temporary beside it, which
 * entries() shows as an extra name. Two tests lower RLIMIT_FSIZE to break a write part way. One
 * ignores SIGXFSZ so the call returns an error, and the other lets a forked child die of it so its
 * temporary stays behind.
 */
#include "files/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kzisp {
namespace {

namespace fs = std::filesystem;

// A folder of its own per test and process: ctest runs the tests of one binary in parallel.
fs::path testFolder() {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    return fs::path(testing::TempDir()) / ("kzisp_" + std::string(info->test_suite_name()) + "_" +
                                           info->name() + "_" + std::to_string(::getpid()));
}

// No copy is made: the span points into the caller's text, which lives long enough because each
// call site's temporary lasts until the end of the write call's full expression.
std::span<const uint8_t> asBytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // An unopened stream yields no characters, so a missing file reads as an empty string.
    return {std::istreambuf_iterator<char>(in), {}};
}

class AtomicFileTest : public testing::Test {
  protected:
    void SetUp() override {
        // Clears whatever an earlier run that got the same folder name may have left, so entries()
        // starts empty.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Everything in the folder: a temporary file left behind would show here.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            names.push_back(entry.path().filename().string());
        }
        // directory_iterator gives no fixed order, so the names are sorted before being compared
        // with sorted lists.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Set when gtest constructs the fixture for each test, when current_test_info already names
    // that test.
    const fs::path dir_ = testFolder();
    std::string error_;
};

TEST_F(AtomicFileTest, CreatesAndReplacesLeavingNothingElse) {
    const fs::path file = dir_ / "a.ini";
    ASSERT_TRUE(writeFileAtomically(file, asBytes("first"), error_)) << error_;
    EXPECT_EQ(readAll(file), "first");
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0644));

    // A mode other than the 0644 a new file got, so the next write must carry the existing mode
    // over rather than apply its own.
    fs::permissions(file, fs::perms(0600));
    ASSERT_TRUE(writeFileAtomically(file, asBytes("second, longer"), error_)) << error_;
    EXPECT_EQ(readAll(file), "second, longer");
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0600));  // kept, not reset
    ASSERT_TRUE(writeFileAtomically(file, asBytes(""), error_)) << error_;
    EXPECT_EQ(readAll(file), "");
    // Three writes and only the target remains: no temporary survives a successful replace.
    EXPECT_EQ(entries(), std::vector<std::string>{"a.ini"});
}

TEST_F(AtomicFileTest, WritesThroughASymbolicLink) {
    fs::create_directories(dir_ / "real");
    std::ofstream(dir_ / "real" / "target.ini") << "old";
    fs::create_symlink("real/target.ini", dir_ / "link.ini");
    ASSERT_TRUE(writeFileAtomically(dir_ / "link.ini", asBytes("new"), error_)) << error_;
    // The link itself is kept, so the replacement must happen at the resolved target rather than
    // by renaming over the link.
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.ini"));
    EXPECT_EQ(readAll(dir_ / "real" / "target.ini"), "new");
}

TEST_F(AtomicFileTest, AFolderThatCannotBeWrittenFailsWithAReason) {
    // The parent path is a regular file, so no temporary can be created there, and the message
    // must name that component.
    std::ofstream(dir_ / "plain") << "a file, not a folder";
    EXPECT_FALSE(writeFileAtomically(dir_ / "plain" / "x.ini", asBytes("v"), error_));
    EXPECT_NE(error_.find("plain"), std::string::npos) << error_;
    EXPECT_EQ(readAll(dir_ / "plain"), "a file, not a folder");
    EXPECT_EQ(entries(), std::vector<std::string>{"plain"});
}

TEST_F(AtomicFileTest, AFailedRenameLeavesTheTargetAndNoTemporaryFile) {
    // A non-empty folder as the target makes the final rename fail after the temporary has been
    // written, so the temporary must be removed on that path.
    fs::create_directories(dir_ / "busy.ini" / "inside");
    EXPECT_FALSE(writeFileAtomically(dir_ / "busy.ini", asBytes("v"), error_));
    EXPECT_FALSE(error_.empty());
    EXPECT_TRUE(fs::is_directory(dir_ / "busy.ini" / "inside"));
    EXPECT_EQ(entries(), std::vector<std::string>{"busy.ini"});
}

TEST_F(AtomicFileTest, AReadOnlyFileIsKept) {
    const fs::path file = dir_ / "locked.ini";
    std::ofstream(file) << "old";
    // The folder stays writable, so a rename could replace the file, yet the write must be refused
    // and report read-only.
    fs::permissions(file, fs::perms(0444));
    EXPECT_FALSE(writeFileAtomically(file, asBytes("new"), error_));
    EXPECT_NE(error_.find("read-only"), std::string::npos) << error_;
    EXPECT_EQ(readAll(file), "old");
    EXPECT_EQ(entries(), std::vector<std::string>{"locked.ini"});
}

// A write that runs out of room half way (here: the file size limit) keeps the old file.
TEST_F(AtomicFileTest, AFailedWriteKeepsTheOldFile) {
    const fs::path file = dir_ / "keep.ini";
    std::ofstream(file) << "old content";
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process, and ignored it makes the oversized write fail with an
    // error instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, so the saved value can be restored without privilege.
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = writeFileAtomically(file, asBytes(std::string(4096, 'n')), error_);
    // The limit and handler are restored right after the call, before any check, so the reads here
    // and later tests run unrestricted.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    EXPECT_FALSE(error_.empty());
    EXPECT_EQ(readAll(file), "old content");
    EXPECT_EQ(entries(), std::vector<std::string>{"keep.ini"});
}

// A run as root (a production line's sudo) must leave a user's file the user's: owned by
// root, it would refuse the user's next run as read-only.
TEST_F(AtomicFileTest, ARootWriteKeepsTheOwnerGroupAndMode) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can hand a file to another user";
    const fs::path file = dir_ / "serial.ini";
    std::ofstream(file) << "old";
    // Any non-root ids serve: a file recreated by root would come back owned by 0.
    ASSERT_EQ(::chown(file.c_str(), 65534, 65533), 0);
    fs::permissions(file, fs::perms(0640));
    ASSERT_TRUE(writeFileAtomically(file, asBytes("new"), error_)) << error_;
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(readAll(file), "new");
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65533u);
    // The mask drops the file-type bits of st_mode, leaving permissions only.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// A writer killed between creating its temporary file and renaming it (here by the file
// size limit's signal) leaves that file behind; removeStaleTemporaries takes exactly such
// files and nothing else.
TEST_F(AtomicFileTest, StaleTemporariesOfAKilledWriterGoByTheirNameAlone) {
    const fs::path file = dir_ / "serial.ini";
    std::ofstream(file) << "old content";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Soft and hard limits both at 64 and the default signal action make the child die inside
        // the write, after its temporary exists. _exit is reached only if it did not, and the
        // parent's assert then fails.
        rlimit small{64, 64};
        std::signal(SIGXFSZ, SIG_DFL);
        setrlimit(RLIMIT_FSIZE, &small);
        std::string error;
        (void)writeFileAtomically(file, asBytes(std::string(4096, 'n')), error);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    // The target plus the killed writer's temporary.
    ASSERT_EQ(entries().size(), 2u) << "the killed write left its temporary file";

    // Decoys around the rule: a dot, the target's name, a dot and exactly six letters or digits,
    // on a regular file. Wrong lengths, a hyphen, another name, a link and a folder all stay. The
    // killed writer's temporary is the only name removed.
    std::ofstream(dir_ / ".serial.ini.abc12") << "too short a suffix";
    std::ofstream(dir_ / ".serial.ini.abc1234") << "too long";
    std::ofstream(dir_ / ".serial.ini.ab-c12") << "not mkstemp's letters";
    std::ofstream(dir_ / ".other.ini.abc123") << "another file's";
    std::ofstream(dir_ / "elsewhere") << "a link's target";
    fs::create_symlink("elsewhere", dir_ / ".serial.ini.link12");
    fs::create_directories(dir_ / ".serial.ini.fold12");
    removeStaleTemporaries(file);
    EXPECT_EQ(entries(), (std::vector<std::string>{".other.ini.abc123", ".serial.ini.ab-c12",
                                                   ".serial.ini.abc12", ".serial.ini.abc1234",
                                                   ".serial.ini.fold12", ".serial.ini.link12",
                                                   "elsewhere", "serial.ini"}));
    EXPECT_EQ(readAll(file), "old content");
    // The removed candidates never include the link's target, whose content is untouched.
    EXPECT_EQ(readAll(dir_ / "elsewhere"), "a link's target");
}

// Through a link the temporary files sit beside the link's target.
TEST_F(AtomicFileTest, StaleTemporariesBesideALinksTarget) {
    fs::create_directories(dir_ / "real");
    std::ofstream(dir_ / "real" / "target.ini") << "old";
    // Six mixed-case letters and digits in the target's folder, reached only by resolving the link
    // passed in.
    std::ofstream(dir_ / "real" / ".target.ini.Zz09aB") << "half";
    fs::create_symlink("real/target.ini", dir_ / "link.ini");
    removeStaleTemporaries(dir_ / "link.ini");
    EXPECT_FALSE(fs::exists(dir_ / "real" / ".target.ini.Zz09aB"));
    EXPECT_EQ(readAll(dir_ / "real" / "target.ini"), "old");
}

}  // namespace
}  // namespace kzisp
