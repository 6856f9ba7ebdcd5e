/*
 * Tests SysfsPowerStatus by building fake power-supply class folders in a scratch folder and
 * checking which PowerSource it reports. Each supply becomes a subfolder whose attribute files
 * hold the given text. The cases expect this order of judgement: any mains entry online gives
 * Mains, mains entries all offline give Battery, and an unreadable or garbled mains entry gives
 * Unknown. Without mains, system batteries decide: discharging gives Battery, charging, full or
 * not charging gives Mains, and an unknown or missing status gives Unknown. Device-scope
 * batteries, USB and UPS entries and entries without a type are ignored, and with nothing left to
 * judge the answer is Mains.
 */
#include "desktop/power_status_linux.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/scratch_folder.h"

namespace kzisp {
namespace {

namespace fs = std::filesystem;

// One fake supply: its folder name and the attribute files it carries ("" leaves one out).
struct FakeSupply {
    std::string name;
    // Each text is written as sysfs shows it, trailing newline included, so the reader must accept
    // that newline.
    std::string type;
    std::string online;
    std::string status;
    std::string scope;
};

// Short aliases keep each row of the case table on one line.
constexpr PowerSource kMains = PowerSource::Mains;
constexpr PowerSource kBattery = PowerSource::Battery;
constexpr PowerSource kUnknown = PowerSource::Unknown;

// One table row: a label printed when the row fails, the supplies to lay out, and the answer
// expected.
struct PowerCase {
    const char* what;
    std::vector<FakeSupply> supplies;
    PowerSource expected;
};

class SysfsPowerStatusTest : public ::testing::Test {
  protected:
    // Writes the text exactly as given, so garbled and overlong contents reach the reader
    // unchanged.
    static void writeFile(const fs::path& file, const std::string& text) {
        std::ofstream(file, std::ios::binary) << text;
    }

    // The root is created even for an empty list, so the "empty class folder" row sees an
    // existing, empty folder rather than a missing one.
    void build(const fs::path& root, const std::vector<FakeSupply>& supplies) {
        fs::create_directories(root);
        for (const auto& supply : supplies) {
            const fs::path folder = root / supply.name;
            fs::create_directories(folder);
            // Pairs point into the supply's own strings, which outlive this loop iteration.
            const std::pair<const char*, const std::string*> files[] = {{"type", &supply.type},
                                                                        {"online", &supply.online},
                                                                        {"status", &supply.status},
                                                                        {"scope", &supply.scope}};
            for (const auto& [file, text] : files)
                if (!text->empty()) writeFile(folder / file, *text);
        }
    }

    test::ScratchFolder scratch_;
    // Declared after scratch_ so that the folder exists before this reference is bound to its
    // path.
    const fs::path& root_ = scratch_.path();
};

TEST_F(SysfsPowerStatusTest, JudgesFromMainsFirstThenSystemBatteries) {
    const PowerCase cases[] = {
        {"empty class folder", {}, kMains},
        {"mains online", {{"AC", "Mains\n", "1\n", "", ""}}, kMains},
        {"mains online, programmable", {{"AC", "Mains\n", "2\n", "", ""}}, kMains},
        {"mains offline", {{"AC", "Mains\n", "0\n", "", ""}}, kBattery},
        {"one of two mains online",
         {{"AC0", "Mains\n", "0\n", "", ""}, {"AC1", "Mains\n", "1\n", "", ""}},
         kMains},
        {"mains offline beats a charging battery",
         {{"AC", "Mains\n", "0\n", "", ""}, {"BAT0", "Battery\n", "", "Charging\n", ""}},
         kBattery},
        {"mains online beats a discharging battery",
         {{"AC", "Mains\n", "1\n", "", ""}, {"BAT0", "Battery\n", "", "Discharging\n", ""}},
         kMains},
        {"mains without online file", {{"AC", "Mains\n", "", "", ""}}, kUnknown},
        {"mains online garbled", {{"AC", "Mains\n", "yes\n", "", ""}}, kUnknown},
        {"mains online overlong", {{"AC", "Mains\n", std::string(200, '1'), "", ""}}, kUnknown},
        {"offline and unreadable mains",
         {{"AC0", "Mains\n", "0\n", "", ""}, {"AC1", "Mains\n", "", "", ""}},
         kUnknown},
        {"battery discharging", {{"BAT0", "Battery\n", "", "Discharging\n", ""}}, kBattery},
        {"battery charging", {{"BAT0", "Battery\n", "", "Charging\n", ""}}, kMains},
        {"battery full", {{"BAT0", "Battery\n", "", "Full\n", ""}}, kMains},
        {"battery not charging", {{"BAT0", "Battery\n", "", "Not charging\n", ""}}, kMains},
        {"battery unknown", {{"BAT0", "Battery\n", "", "Unknown\n", ""}}, kUnknown},
        {"battery without status", {{"BAT0", "Battery\n", "", "", ""}}, kUnknown},
        {"one of two batteries discharging",
         {{"BAT0", "Battery\n", "", "Full\n", ""}, {"BAT1", "Battery\n", "", "Discharging\n", ""}},
         kBattery},
        {"a mouse cell is not the system's battery",
         {{"hidpp_battery_0", "Battery\n", "", "Discharging\n", "Device\n"}},
         kMains},
        {"system-scope battery counts",
         {{"BAT0", "Battery\n", "", "Discharging\n", "System\n"}},
         kBattery},
        {"USB and UPS entries alone say nothing",
         {{"usb", "USB\n", "0\n", "", ""}, {"ups", "UPS\n", "0\n", "Discharging\n", ""}},
         kMains},
        {"entry without type is skipped", {{"odd", "", "0\n", "Discharging\n", ""}}, kMains},
    };
    int index = 0;
    for (const auto& c : cases) {
        // Each row gets its own numbered folder (0, 1, 2, ...), so files from earlier rows never
        // show up in later ones.
        const fs::path root = root_ / std::to_string(index++);
        build(root, c.supplies);
        // A fresh reader per row, pointed at that row's folder only.
        SysfsPowerStatus power(root);
        EXPECT_EQ(power.powerSource(), c.expected) << c.what;
    }
}

// A class folder that does not exist at all counts as Mains, unlike one that exists but cannot be
// listed.
TEST_F(SysfsPowerStatusTest, MissingClassFolderCountsAsMains) {
    SysfsPowerStatus power(root_ / "absent");
    EXPECT_EQ(power.powerSource(), PowerSource::Mains);
}

TEST_F(SysfsPowerStatusTest, UnlistableClassFolderIsUnknown) {
    // Root bypasses permission checks and could still list the locked folder, so the test would
    // prove nothing.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads any folder (ctest runs it as nobody)";
    build(root_ / "locked", {{"AC", "Mains\n", "1\n", "", ""}});
    // With no permissions even the owner cannot list the folder.
    fs::permissions(root_ / "locked", fs::perms::none);
    SysfsPowerStatus power(root_ / "locked");
    EXPECT_EQ(power.powerSource(), PowerSource::Unknown);
    // Permissions are given back so the scratch folder can be removed afterwards; the check above
    // is an EXPECT, so this line is still reached when it fails.
    fs::permissions(root_ / "locked", fs::perms::owner_all);
}

// The reader must look at sysfs on each call rather than keep its first answer: online going from
// 0 to 1 turns Battery into Mains.
TEST_F(SysfsPowerStatusTest, FollowsChangesBetweenCalls) {
    build(root_, {{"AC", "Mains\n", "0\n", "", ""}});
    SysfsPowerStatus power(root_);
    EXPECT_EQ(power.powerSource(), PowerSource::Battery);
    writeFile(root_ / "AC" / "online", "1\n");
    EXPECT_EQ(power.powerSource(), PowerSource::Mains);
}

}  // namespace
}  // namespace kzisp
