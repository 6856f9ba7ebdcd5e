/*
 * Checks that PrivateTempFolder makes a folder named after the effective user ID under a given
 * base, with mode 0700, and that ensure() refuses rather than repairs an existing entry at that
 * path that is a symbolic link, not a folder, has other permission bits, or belongs to another
 * user. Each test uses its own scratch folder as the base. A last test sets XDG_RUNTIME_DIR and
 * TMPDIR in turn and checks the base defaultBase() picks.
 */
#include "files/private_temp_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "support/scratch_folder.h"

namespace kzisp {
namespace {

namespace fs = std::filesystem;

// lstat reports a symbolic link's own mode, not its target's. Masking with 07777 keeps the
// permission and special bits, so 0700 compares directly. If lstat fails, the zeroed stat gives 0.
mode_t modeOf(const fs::path& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

class PrivateTempFolderTest : public ::testing::Test {
  protected:
    test::ScratchFolder scratch_;
    // Bound after scratch_ is built, because members are initialized in declaration order.
    const fs::path& base_ = scratch_.path();
};

TEST_F(PrivateTempFolderTest, IsCreatedPrivateWhateverTheUmask) {
    // With umask 0 nothing narrows the creation mode, so the exact 0700 check cannot pass because
    // of the umask. The old umask is restored before any assertion can return.
    const mode_t old = ::umask(0);
    PrivateTempFolder folder(base_);
    std::string reason;
    const bool ok = folder.ensure(reason);
    ::umask(old);
    ASSERT_TRUE(ok) << reason;
    EXPECT_EQ(folder.path(), base_ / ("kzisp-" + std::to_string(::geteuid())));
    EXPECT_EQ(modeOf(folder.path()), 0700u);
    EXPECT_EQ(folder.zipFile(), folder.path() / "SettingFiles.zip");
    EXPECT_EQ(folder.extractionFolder(), folder.path() / "SettingFiles");
    EXPECT_TRUE(folder.ensure(reason)) << reason;  // and is used again as it is
}

TEST_F(PrivateTempFolderTest, RefusesAFolderThatIsNotOursAlone) {
    PrivateTempFolder folder(base_);
    const fs::path target = base_ / "planted";
    fs::create_directory(target);
    fs::permissions(target, fs::perms::owner_all);
    std::string reason;

    // Each of the three wrong entries is removed before the next, so every refusal is matched to
    // its own reason text.
    fs::create_directory_symlink(target, folder.path());
    EXPECT_FALSE(folder.ensure(reason));
    EXPECT_NE(reason.find("symbolic link"), std::string::npos) << reason;
    fs::remove(folder.path());

    fs::create_directory(folder.path());
    fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read |
                                       fs::perms::others_exec);
    EXPECT_FALSE(folder.ensure(reason));
    EXPECT_NE(reason.find("0755"), std::string::npos) << reason;
    EXPECT_EQ(modeOf(folder.path()), 0755u);  // refused, not silently changed
    fs::remove(folder.path());

    { std::ofstream(folder.path()) << "x"; }
    EXPECT_FALSE(folder.ensure(reason));
    EXPECT_NE(reason.find("not a folder"), std::string::npos) << reason;
}

TEST_F(PrivateTempFolderTest, RefusesAFolderOfAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder away";
    PrivateTempFolder folder(base_);
    fs::create_directory(folder.path());
    fs::permissions(folder.path(), fs::perms::owner_all);
    // Only root can give the folder away. The two checks below show ensure() changed neither its
    // owner nor its mode.
    ASSERT_EQ(::chown(folder.path().c_str(), 65534, 65534), 0);  // nobody
    std::string reason;
    EXPECT_FALSE(folder.ensure(reason));
    EXPECT_NE(reason.find("another user"), std::string::npos) << reason;
    struct stat st {};
    ::lstat(folder.path().c_str(), &st);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

// Sets or unsets a variable for one scope and restores its earlier value, or its absence, when
// destroyed. name_ is stored as a pointer, so the name must outlive the object, as the literals
// here do.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST_F(PrivateTempFolderTest, DefaultBasePrefersAUsableRuntimeFolder) {
    const struct {
        std::optional<std::string> runtime;
        std::optional<std::string> tmpdir;
        std::string expected;
    } cases[] = {
        {base_.string(), "/var/tmp", base_.string()},
        {(base_ / "missing").string(), "/var/tmp", "/var/tmp"},
        {"relative", std::nullopt, "/tmp"},
        {std::nullopt, std::nullopt, "/tmp"},
        {std::nullopt, "", "/tmp"},
    };
    // Both ScopedEnv objects end with each pass, so every case starts from the test's own
    // environment. A runtime folder that exists wins, a missing one gives way to TMPDIR, and an
    // unset or empty TMPDIR ends at /tmp.
    for (const auto& c : cases) {
        ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime);
        ScopedEnv tmpdir("TMPDIR", c.tmpdir);
        EXPECT_EQ(PrivateTempFolder::defaultBase(), fs::path(c.expected))
            << c.runtime.value_or("(unset)");
    }
}

}  // namespace
}  // namespace kzisp
