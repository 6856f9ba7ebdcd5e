/*
 * Tests the settings package step. A zip held in memory is written to base()/SettingFiles.zip and
 * unpacked into a SettingFiles tree beside it. The returned result gives the paths it used, or a
 * reason for failing. The file also tests the ensureFolder, ensureParentFolder and deleteFolder
 * helpers. Every test works inside the scratch folder that PackageTestFolder provides as base().
 */
#include "settings/settings_package.h"

#include <gtest/gtest.h>

#include "package_test_folder.h"
#include "stored_zip_writer.h"

namespace kzisp::test {
namespace {

using tools::StoredZipEntry;
using tools::writeStoredZip;

// Turns each name/text pair into a StoredZipEntry whose content is the text's bytes, then builds
// the zip with writeStoredZip. An empty list gives a zip with no entries, which the failure test
// relies on.
std::vector<uint8_t> packageOf(const std::vector<std::pair<std::string, std::string>>& files) {
    std::vector<StoredZipEntry> entries;
    for (const auto& [name, text] : files)
        entries.push_back({name, {text.begin(), text.end()}, 0x50220000, {}, {}});
    return writeStoredZip(entries);
}

// Adds nothing of its own: base(), readBytes, readText, writeText and listing all come from
// PackageTestFolder.
class SettingsPackageTest : public PackageTestFolder {};

TEST_F(SettingsPackageTest, TheExamplePackageExtractsToItsFolderTree) {
    // KZISP_SOURCE_DIR must be defined by the build so the checked-in example package and its
    // unpacked twin can be found.
    const fs::path examples = fs::path(KZISP_SOURCE_DIR) / "examples";
    const SettingsPackageResult result =
        extractSettingsPackage(readBytes(examples / "settings.zip"), base());
    ASSERT_TRUE(result.extracted) << result.reason;
    EXPECT_EQ(result.paths.zipFile, base() / "SettingFiles.zip");
    EXPECT_TRUE(fs::exists(result.paths.zipFile));  // the zip stays behind
    EXPECT_EQ(result.paths.settingsFolder, base() / "SettingFiles" / "Settings");
    EXPECT_EQ(result.paths.settingsFile, result.paths.settingsFolder / "UISettings.ini");
    const fs::path tree = examples / "settings";
    // Comparing the listings first makes a missing or extra entry fail the test on its own, before
    // any per-file byte comparison runs.
    ASSERT_EQ(listing(result.paths.extractionFolder), listing(tree));
    for (const std::string& name : listing(tree)) {
        // Only regular files are compared byte for byte; folders are covered by the listing
        // comparison above.
        if (!fs::is_regular_file(tree / name)) continue;
        EXPECT_EQ(readBytes(result.paths.extractionFolder / name), readBytes(tree / name)) << name;
    }
}

// The first package adds Image/Start.bmp and the second does not, so its absence afterwards proves
// the old tree was removed rather than merged with the new one.
TEST_F(SettingsPackageTest, ASecondCopyDeletesAndRewritesTheSharedTree) {
    ASSERT_TRUE(extractSettingsPackage(packageOf({{"Settings/UISettings.ini", "first"},
                                                  {"Settings/Image/Start.bmp", "s"}}),
                                       base())
                    .extracted);
    const SettingsPackageResult second =
        extractSettingsPackage(packageOf({{"Settings/UISettings.ini", "second"}}), base());
    ASSERT_TRUE(second.extracted) << second.reason;
    EXPECT_EQ(readText(second.paths.settingsFile), "second");
    EXPECT_FALSE(fs::exists(second.paths.settingsFolder / "Image"));
}

// The entry uses a backslash and a different case. The result paths keep the package's own
// spelling, so the settings folder and file are found case-insensitively and the backslash is
// treated as a separator.
TEST_F(SettingsPackageTest, NamesInAnotherCaseAreFound) {
    const SettingsPackageResult result =
        extractSettingsPackage(packageOf({{"settings\\uisettings.INI", "x"}}), base());
    ASSERT_TRUE(result.extracted) << result.reason;
    EXPECT_EQ(result.paths.settingsFolder, base() / "SettingFiles" / "settings");
    EXPECT_EQ(result.paths.settingsFile, result.paths.settingsFolder / "uisettings.INI");
}

// Covers three refusals: bytes that are not a zip (with a non-empty reason), a zip with no
// entries, and a base folder that does not exist.
TEST_F(SettingsPackageTest, AnUnreadablePackageIsNotExtracted) {
    const std::string junk = "PK but not really";
    const SettingsPackageResult result =
        extractSettingsPackage(std::vector<uint8_t>(junk.begin(), junk.end()), base());
    EXPECT_FALSE(result.extracted);
    EXPECT_FALSE(result.reason.empty());
    EXPECT_FALSE(extractSettingsPackage(packageOf({}), base()).extracted);
    EXPECT_FALSE(extractSettingsPackage(packageOf({{"x.txt", "x"}}), base() / "missing").extracted);
}

TEST_F(SettingsPackageTest, TheZipFileIsNotWrittenThroughAPlantedSymlink) {
    writeText(base() / "victim.txt", "keep");
    // A symlink already stands where SettingFiles.zip goes. Extraction must fail, and the file the
    // link points to must keep its text.
    fs::create_symlink(base() / "victim.txt", base() / "SettingFiles.zip");
    EXPECT_FALSE(extractSettingsPackage(packageOf({{"x.txt", "x"}}), base()).extracted);
    EXPECT_EQ(readText(base() / "victim.txt"), "keep");
}

TEST_F(SettingsPackageTest, EnsureFolderCreatesRealFoldersOnly) {
    // An empty path is refused, while a trailing slash and an already existing folder are
    // accepted.
    EXPECT_FALSE(ensureFolder(""));
    EXPECT_TRUE(ensureFolder(base() / "a" / "b" / "c/"));
    EXPECT_TRUE(fs::is_directory(base() / "a" / "b" / "c"));
    EXPECT_TRUE(ensureFolder(base() / "a"));
    writeText(base() / "file", "f");
    EXPECT_FALSE(ensureFolder(base() / "file"));
    EXPECT_FALSE(ensureFolder(base() / "file" / "below"));
    // A link to a real folder is still refused, both as the target and as a parent, and nothing is
    // created through it in the folder it points to.
    fs::create_directory_symlink(base() / "a", base() / "link");
    EXPECT_FALSE(ensureFolder(base() / "link"));
    EXPECT_FALSE(ensureFolder(base() / "link" / "new"));
    EXPECT_FALSE(fs::exists(base() / "a" / "new"));

    EXPECT_TRUE(ensureParentFolder(base() / "p" / "q" / "file.txt"));
    EXPECT_TRUE(fs::is_directory(base() / "p" / "q"));
    // A bare file name has no parent folder to create, so the call fails.
    EXPECT_FALSE(ensureParentFolder("file.txt"));
}

TEST_F(SettingsPackageTest, DeleteFolderRemovesTheTreeButNotWhatALinkPointsTo) {
    writeText(base() / "outside" / "keep.txt", "keep");
    writeText(base() / "tree" / "sub" / "x.txt", "x");
    fs::create_directory_symlink(base() / "outside", base() / "tree" / "link");
    // The link inside the tree is removed as a link; the outside folder it points to and keep.txt
    // survive.
    EXPECT_TRUE(deleteFolder(base() / "tree", true));
    EXPECT_FALSE(fs::exists(base() / "tree"));
    EXPECT_EQ(readText(base() / "outside" / "keep.txt"), "keep");
    EXPECT_TRUE(deleteFolder(base() / "tree", false));  // nothing left is success too
    EXPECT_FALSE(deleteFolder("", true));
}

}  // namespace
}  // namespace kzisp::test
