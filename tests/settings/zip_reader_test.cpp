/*
 * Exercises ZipReader against stored archives built by a test helper, plus one made by the zip
 * tool when it is installed. Tests open an archive and then either call extractAll into an output
 * folder, optionally flattening paths, or step through entries with firstEntry and nextEntry.
 * Stepping can filter by file name and reads entryInfo, or calls extractCurrent, for the current
 * entry. Cases cover separators, case, timestamps, symlinks in the archive or in the destination,
 * and a table of archives that must be refused without writing anything; lastError holds the
 * reason after a failure.
 */
#include "settings/zip_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>

#include "package_test_folder.h"
#include "stored_zip_writer.h"

namespace kzisp::test {
namespace {

using ::testing::ElementsAre;
using tools::dosDateTime;
using tools::StoredZipEntry;
using tools::writeStoredZip;

std::vector<uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

// Every helper entry gets the same fixed DOS timestamp; the two trailing fields keep their
// defaults unless a test sets them.
StoredZipEntry file(std::string name, const std::string& text) {
    return {std::move(name), bytesOf(text), dosDateTime(2021, 5, 6, 7, 8, 10), {}, {}};
}
// A folder entry is a name with no data, marked by its trailing separator.
StoredZipEntry folder(std::string name) {
    return {std::move(name), {}, dosDateTime(2021, 5, 6, 7, 8, 10), {}, {}};
}

class ZipReaderTest : public PackageTestFolder {
  protected:
    // Each call overwrites package.zip, so a test that builds several archives reuses one path.
    fs::path zipOf(const std::vector<StoredZipEntry>& entries) {
        const fs::path zip = base() / "package.zip";
        writeBytes(zip, writeStoredZip(entries));
        return zip;
    }
    // Not created here: extraction makes it, or a test creates it first to plant something inside.
    fs::path out() const { return base() / "out"; }
};

TEST_F(ZipReaderTest, ExtractsAnArchiveMadeByZipWithItsFolders) {
    // Skipped rather than failed where the zip tool is missing.
    if (std::system("command -v zip >/dev/null 2>&1") != 0) GTEST_SKIP() << "zip is not installed";
    const fs::path source = base() / "source";
    writeText(source / "Settings" / "UISettings.ini", "[UISettings]\n");
    writeText(source / "Settings" / "Image" / "Background.bmp", std::string(5000, 'B'));
    fs::create_directories(source / "Settings" / "Empty");
    // -r adds Settings with its subfolders, including the empty one, as entries, and -X leaves out
    // extra file attributes.
    const std::string command = "cd '" + source.string() + "' && zip -q -r -X '" +
                                (base() / "made.zip").string() + "' Settings";
    ASSERT_EQ(std::system(command.c_str()), 0);

    ZipReader zip(base() / "made.zip");
    ASSERT_TRUE(zip.isOpen());
    ASSERT_TRUE(zip.extractAll(out(), false)) << zip.lastError();
    EXPECT_EQ(readText(out() / "Settings" / "UISettings.ini"), "[UISettings]\n");
    EXPECT_EQ(readText(out() / "Settings" / "Image" / "Background.bmp"), std::string(5000, 'B'));
    // A folder entry alone creates nothing: folders appear on the way to their files.
    EXPECT_FALSE(fs::exists(out() / "Settings" / "Empty"));
}

TEST_F(ZipReaderTest, BackslashAndSlashPathsLandInTheSamePlace) {
    ZipReader zip(zipOf({folder("Settings\\"), file("Settings\\Image\\Start.bmp", "first"),
                         file("Settings/Image/Start.bmp", "second"),
                         file("Settings\\FWFiles\\fw.hex", "hex")}));
    ASSERT_TRUE(zip.extractAll(out(), false)) << zip.lastError();
    // Both spellings name one file, so the later entry's data wins.
    EXPECT_EQ(readText(out() / "Settings" / "Image" / "Start.bmp"), "second");
    EXPECT_EQ(readText(out() / "Settings" / "FWFiles" / "fw.hex"), "hex");
    EXPECT_THAT(listing(out()), ::testing::UnorderedElementsAre(
                                    "Settings", "Settings/Image", "Settings/Image/Start.bmp",
                                    "Settings/FWFiles", "Settings/FWFiles/fw.hex"));
}

TEST_F(ZipReaderTest, NamesDifferingOnlyInCaseShareOneFolderAndFile) {
    ZipReader zip(zipOf(
        {file("settings/a.txt", "1"), file("Settings\\B.txt", "2"), file("SETTINGS/A.TXT", "3")}));
    ASSERT_TRUE(zip.extractAll(out(), false)) << zip.lastError();
    EXPECT_THAT(listing(out()),
                ::testing::UnorderedElementsAre("settings", "settings/a.txt", "settings/B.txt"));
    // The first spelling seen names the folder and the file on disk, while the last entry's data,
    // "3", ends up in that file.
    EXPECT_EQ(readText(out() / "settings" / "a.txt"), "3");
}

TEST_F(ZipReaderTest, FlattenPutsEveryFileDirectlyInTheFolder) {
    ZipReader zip(zipOf({file("a\\b\\one.txt", "1"), file("c/two.txt", "2")}));
    ASSERT_TRUE(zip.extractAll(out(), true)) << zip.lastError();
    // The folder parts a\b and c are dropped.
    EXPECT_THAT(listing(out()), ::testing::UnorderedElementsAre("one.txt", "two.txt"));
}

TEST_F(ZipReaderTest, EntryInfoConvertsSeparatorsAndReportsTheHeader) {
    ZipReader zip(zipOf({folder("Settings\\Image\\"), file("Settings\\Image\\Exit.bmp", "12345")}));
    ASSERT_TRUE(zip.firstEntry());
    ZipEntryInfo info;
    ASSERT_TRUE(zip.entryInfo(info));
    EXPECT_EQ(info.path, "Settings/Image/");
    EXPECT_TRUE(info.folder);
    ASSERT_TRUE(zip.nextEntry());
    ASSERT_TRUE(zip.entryInfo(info));
    EXPECT_EQ(info.path, "Settings/Image/Exit.bmp");
    EXPECT_FALSE(info.folder);
    // Method 0 is stored, so the compressed and uncompressed sizes agree.
    EXPECT_EQ(info.method, 0);
    EXPECT_EQ(info.uncompressedSize, 5u);
    EXPECT_EQ(info.compressedSize, 5u);
    EXPECT_EQ(info.crc, 0xCBF53A1Cu);  // CRC-32 of "12345"
    EXPECT_EQ(info.dosDateTime, dosDateTime(2021, 5, 6, 7, 8, 10));
    EXPECT_FALSE(zip.nextEntry());
}

TEST_F(ZipReaderTest, NamedStepsMatchTheFileNameWithoutRegardToCase) {
    ZipReader zip(zipOf({folder("Background.bmp/"), file("Settings/Image/background.BMP", "a"),
                         file("Settings/Image/Start.bmp", "b"), file("Other/BACKGROUND.bmp", "c"),
                         file("Other/Background.bmp.old", "d")}));
    std::vector<std::string> seen;
    ZipEntryInfo info;
    // A named step moves to the next entry whose last path part equals the name apart from case.
    // The folder Background.bmp/ and Background.bmp.old are passed over.
    for (bool more = zip.firstEntry("Background.bmp"); more;
         more = zip.nextEntry("Background.bmp")) {
        ASSERT_TRUE(zip.entryInfo(info));
        seen.push_back(info.path);
    }
    EXPECT_THAT(seen, ElementsAre("Settings/Image/background.BMP", "Other/BACKGROUND.bmp"));
    // A name no entry carries leaves firstEntry false.
    EXPECT_FALSE(zip.firstEntry("Missing.bmp"));
    // Unnamed steps still visit every entry in order, and the second of them is background.BMP.
    ASSERT_TRUE(zip.firstEntry());
    ASSERT_TRUE(zip.nextEntry());
    ASSERT_TRUE(zip.entryInfo(info));
    EXPECT_EQ(info.path, "Settings/Image/background.BMP");
}

TEST_F(ZipReaderTest, FileTimeIsTheEntryTimeTakenAsLocalTime) {
    StoredZipEntry dated = file("dated.txt", "x");
    dated.dosDateTime = dosDateTime(2020, 1, 2, 10, 20, 30);
    const std::time_t before = std::time(nullptr);
    ZipReader zip(zipOf({dated}));
    ASSERT_TRUE(zip.extractAll(out(), false)) << zip.lastError();

    std::tm local{};
    // tm_year counts years from 1900 and tm_mon months from 0, so these fields rebuild the values
    // given to dosDateTime above.
    local.tm_year = 120;
    local.tm_mon = 0;
    local.tm_mday = 2;
    local.tm_hour = 10;
    local.tm_min = 20;
    local.tm_sec = 30;
    // -1 lets mktime decide daylight saving, since the entry time carries no such flag.
    local.tm_isdst = -1;
    struct stat st {};
    ASSERT_EQ(::stat((out() / "dated.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, std::mktime(&local));
    EXPECT_GE(st.st_atime, before - 1);  // the access time is not taken from the entry
}

TEST_F(ZipReaderTest, SymlinkEntriesAreNeverCreatedAsLinks) {
    // The link's data is a path outside the output folder; the mode bits mark the entry as a
    // symlink.
    StoredZipEntry link = file("Settings/link", (base() / "target").string());
    link.unixMode = S_IFLNK | 0777;
    ZipReader zip(zipOf({link, file("Settings/real.txt", "r")}));
    // The link entry is left out while the rest of the archive extracts and the call still
    // succeeds.
    ASSERT_TRUE(zip.extractAll(out(), false)) << zip.lastError();
    EXPECT_FALSE(fs::exists(fs::symlink_status(out() / "Settings" / "link")));
    EXPECT_EQ(readText(out() / "Settings" / "real.txt"), "r");
}

TEST_F(ZipReaderTest, APlantedSymlinkInTheTreeIsNotFollowed) {
    fs::create_directories(out());
    fs::create_directories(base() / "elsewhere");
    // The output's Settings is a link to a folder outside it, so writing Settings/x.txt through it
    // would land there.
    fs::create_directory_symlink(base() / "elsewhere", out() / "Settings");
    ZipReader zip(zipOf({file("Settings/x.txt", "x")}));
    EXPECT_FALSE(zip.extractAll(out(), false));
    EXPECT_TRUE(fs::is_empty(base() / "elsewhere"));

    fs::create_directories(out() / "Real");
    // A second shape: a file link sitting at the exact path an entry would write.
    fs::create_symlink(base() / "elsewhere" / "file.txt", out() / "Real" / "y.txt");
    ZipReader second(zipOf({file("Real/y.txt", "y")}));
    EXPECT_FALSE(second.extractAll(out(), false));
    EXPECT_TRUE(fs::is_empty(base() / "elsewhere"));
}

struct RefusedCase {
    const char* label;
    std::vector<StoredZipEntry> (*entries)(const fs::path& base);
};

// The harmless entry comes first, so an unchanged folder afterwards shows the whole archive is
// checked before anything is written.
std::vector<StoredZipEntry> withHarmlessFirst(StoredZipEntry bad) {
    return {file("ok.txt", "fine"), std::move(bad)};
}

// Each builder gets base() so the absolute case can point inside the test folder.
const RefusedCase kRefused[] = {
    {"dotdot", [](const fs::path&) { return withHarmlessFirst(file("../evil.txt", "e")); }},
    {"dotdot_inside",
     [](const fs::path&) { return withHarmlessFirst(file("Settings/../../evil.txt", "e")); }},
    {"dotdot_backslash",
     [](const fs::path&) { return withHarmlessFirst(file("Settings\\..\\..\\evil.txt", "e")); }},
    {"absolute",
     [](const fs::path& b) { return withHarmlessFirst(file((b / "evil.txt").string(), "e")); }},
    {"unc", [](const fs::path&) { return withHarmlessFirst(file("\\\\server\\evil.txt", "e")); }},
    {"drive", [](const fs::path&) { return withHarmlessFirst(file("C:\\evil.txt", "e")); }},
    {"oversized",
     [](const fs::path&) {
         StoredZipEntry big = file("big.bin", "small");
         // Declares 65 MiB while the entry holds five bytes of data.
         big.declaredSize = 65u * 1024 * 1024;
         return withHarmlessFirst(big);
     }},
    {"many_entries",
     [](const fs::path&) {
         std::vector<StoredZipEntry> many;
         // 0 through 4096 inclusive gives 4097 empty entries.
         for (int i = 0; i <= 4096; ++i) many.push_back(file("f" + std::to_string(i), ""));
         return many;
     }},
};

class RefusedArchiveTest : public ZipReaderTest,
                           public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedArchiveTest, WritesNothingAnywhere) {
    // The archive is written before the listing is taken, so only extraction could change what
    // follows.
    const fs::path zipPath = zipOf(GetParam().entries(base()));
    fs::create_directories(out());
    // The listing covers all of base(), out() included, so a write anywhere in the test folder
    // shows up.
    const std::set<std::string> before = listing(base());
    ZipReader zip(zipPath);
    ASSERT_TRUE(zip.isOpen());
    EXPECT_FALSE(zip.extractAll(out(), false));
    EXPECT_FALSE(zip.lastError().empty());
    EXPECT_EQ(listing(base()), before);
}

// Each instance is named by its label in the test output.
INSTANTIATE_TEST_SUITE_P(Archives, RefusedArchiveTest, ::testing::ValuesIn(kRefused),
                         [](const auto& param) { return std::string(param.param.label); });

TEST_F(ZipReaderTest, ExtractCurrentRefusesAnUnsafeEntryOnItsOwn) {
    // A backslash .. path is refused by extractCurrent just as by extractAll.
    ZipReader zip(zipOf({file("..\\evil.txt", "e")}));
    ASSERT_TRUE(zip.firstEntry());
    EXPECT_FALSE(zip.extractCurrent(out(), false));
    EXPECT_FALSE(fs::exists(base() / "evil.txt"));
}

TEST_F(ZipReaderTest, AnEntryWhoseDataDisagreesWithItsHeaderFails) {
    // Claimed sizes below and above the ten bytes actually stored.
    for (const uint32_t claimed : {3u, 20u}) {
        StoredZipEntry lying = file("data.bin", "0123456789");
        lying.declaredSize = claimed;
        ZipReader zip(zipOf({lying}));
        EXPECT_FALSE(zip.extractAll(out(), false)) << claimed;
        EXPECT_FALSE(fs::exists(out() / "data.bin")) << claimed;  // no partial file stays
    }
}

TEST_F(ZipReaderTest, UnreadableAndEmptyArchivesFail) {
    writeText(base() / "junk.zip", "this is not a zip archive");
    ZipReader junk(base() / "junk.zip");
    EXPECT_FALSE(junk.isOpen());
    EXPECT_FALSE(junk.extractAll(out(), false));
    EXPECT_FALSE(junk.lastError().empty());

    ZipReader empty(zipOf({}));  // minizip may already refuse to open it
    EXPECT_FALSE(empty.extractAll(out(), false));
    // An empty destination path fails as well.
    EXPECT_FALSE(empty.extractAll({}, false));
}

TEST(UnsafeEntryPath, AcceptsOrdinaryPaths) {
    // ".." counts only as a whole path part: "..hidden" and "dots..in..name" are not such parts,
    // and "." or a trailing slash are accepted. An empty reason means the path is accepted.
    for (const char* ok : {"Settings/UISettings.ini", "a/./b", "dots..in..name", "..hidden", "x/"})
        EXPECT_EQ(unsafeEntryPathReason(ok), "") << ok;
}

}  // namespace
}  // namespace kzisp::test
