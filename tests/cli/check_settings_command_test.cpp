/*
 * Runs the check-settings command in-process against the shipped example package and against small
 * zip packages built during each test, then checks the captured output, the warnings and the exit
 * code. Each test first makes a ScratchFolder and a TempBaseOverride so the run's temporary files
 * land under that folder. Packages are built by writing INI text through utf16Ini and storing the
 * entries with writeZip. The output is then matched with runKzispCli's captured streams. The
 * override has to stay alive until after the run, because its destructor restores the environment.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "cli/exit_codes.h"
#include "cli_run.h"
#include "stored_zip_writer.h"

namespace kzisp::cli::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Points the private temporary folder at the test's scratch folder, so the test can see
// that check-settings leaves nothing behind.
class TempBaseOverride {
  public:
    // Both variables are saved before anything changes, so the destructor can restore the
    // environment exactly, including a variable that was not set at all. XDG_RUNTIME_DIR is
    // removed rather than redirected, which leaves TMPDIR as the folder the run sees.
    explicit TempBaseOverride(const std::filesystem::path& base) {
        save("XDG_RUNTIME_DIR", runtime_);
        save("TMPDIR", tmpdir_);
        ::unsetenv("XDG_RUNTIME_DIR");
        ::setenv("TMPDIR", base.c_str(), 1);
    }
    // Restores in the same pair the constructor saved. A test that throws still gets its
    // environment back because this runs during unwinding.
    ~TempBaseOverride() {
        restore("XDG_RUNTIME_DIR", runtime_);
        restore("TMPDIR", tmpdir_);
    }

  private:
    // Leaves the slot empty when the variable is unset. restore reads an empty slot as "unset it
    // again".
    static void save(const char* name, std::optional<std::string>& slot) {
        if (const char* v = std::getenv(name)) slot = v;
    }
    // An empty slot unsets the variable instead of setting it to an empty string, so a test never
    // turns an absent variable into an empty one.
    static void restore(const char* name, const std::optional<std::string>& slot) {
        if (slot)
            ::setenv(name, slot->c_str(), 1);
        else
            ::unsetenv(name);
    }
    // An empty optional means the variable was absent before the test, not that it held an empty
    // value.
    std::optional<std::string> runtime_;
    std::optional<std::string> tmpdir_;
};

// Builds a little-endian UTF-16 INI with the byte-order mark FF FE. Each ASCII character becomes
// one code unit with a zero high byte, and each '\n' becomes CR LF. For example, "A\n" gives FF FE
// 41 00 0D 00 0A 00. This is only correct for 7-bit text.
std::vector<uint8_t> utf16Ini(const std::string& ascii) {
    std::vector<uint8_t> out{0xFF, 0xFE};
    for (char c : ascii) {
        // The CR unit goes in before the LF that the next two lines add, so each line ends CR LF.
        if (c == '\n') out.insert(out.end(), {'\r', 0});
        out.push_back(static_cast<uint8_t>(c));
        out.push_back(0);
    }
    return out;
}

// Writes the bytes from writeStoredZip to path in binary mode. Nothing checks the stream, so a
// failed write shows up only later, as a failing run.
void writeZip(const std::string& path, const std::vector<tools::StoredZipEntry>& entries) {
    const std::vector<uint8_t> bytes = tools::writeStoredZip(entries);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Checks the example package field by field. An unset StartButtonString is printed as an empty
// value marked absent, and the firmware path keeps the case used inside the package.
TEST(CheckSettingsCommand, ShowsTheExamplePackageAndLeavesNothingBehind) {
    ScratchFolder scratch("check-settings-example");
    TempBaseOverride temp(scratch.path());
    const CliRun run = runKzispCli({"check-settings", examplePath("settings.zip")});
    ASSERT_EQ(run.code, kExitOk) << run.err;
    EXPECT_THAT(run.out,
                HasSubstr("  ISPTitle                 \"Example Gadget Firmware Update\"\n"));
    EXPECT_THAT(run.out, HasSubstr("  StartButtonString        \"\"  (absent)\n"));
    EXPECT_THAT(run.out, HasSubstr("CurVersion 265"));
    EXPECT_THAT(run.out, HasSubstr("Exit_mo.bmp     found"));
    EXPECT_THAT(run.out, HasSubstr("firmware Settings/FWFiles/kzr3011x.hex: found, readable"));
    EXPECT_THAT(run.out, HasSubstr("Warnings: 0\n"));
    // The private folder is named kzisp-<effective user id> under TMPDIR. The throwing form of
    // is_empty fails if the folder does not exist, so this line also requires that the folder was
    // created and then emptied.
    const auto privateFolder = scratch.path() / ("kzisp-" + std::to_string(::geteuid()));
    EXPECT_TRUE(std::filesystem::is_empty(privateFolder));
}

// Each line of this INI breaks one rule. The test expects one warning per rule and requires that
// the run still succeeds with kExitOk.
TEST(CheckSettingsCommand, WarnsAboutWhatTheUpdaterWouldIgnore) {
    ScratchFolder scratch("check-settings-warnings");
    TempBaseOverride temp(scratch.path());
    const std::string ini =
        "[UISettings]\nISPTitle=T\nACPowerCheck=2\nCloseSetting=5\nCheckDeviceCmd=AA55XYZ\n"
        "CurVersion=v1\nISPMSGFontColorB=blue\nFontName=Arial\nISPFailMSG=" +
        std::string(260, 'f') +
        "\n"
        "[Other]\nShowMessageBox=1\n"
        "[SpecialPID]\nCount=2\n"
        "[SpecialPID0]\nVID=0x1111\nPID=0x2222\nCodeSecurity=3\n"
        "[SpecialPID1]\nVID=0x3333\nPID=0x4444\nFWType=qfw\nFWName=fw.qfw\nCodeSecurity=0\n";
    writeZip(scratch.file("pkg.zip"), {{"settings\\uisettings.ini", utf16Ini(ini), 0, {}, {}},
                                       {"Settings\\image\\BACKGROUND.bmp", {'B', 'M'}, 0, {}, {}}});
    const CliRun run = runKzispCli({"check-settings", scratch.file("pkg.zip")});
    ASSERT_EQ(run.code, kExitOk) << run.err;
    for (const char* expected :
         {"ACPowerCheck=2 counts as off", "CloseSetting=5 is outside 0-3",
          "CheckDeviceCmd \"AA55XYZ\" is not 16 hexadecimal digits",
          "[UISettings] CurVersion \"v1\" is no number; 0 was taken.",
          "[UISettings] ISPMSGFontColorB \"blue\" is no number; 0 was taken.",
          "[UISettings] FontName is not read", "[Other] ShowMessageBox is not read",
          "ISPFailMSG is 259 characters or longer",
          "The code security setting of special VID 0x1111, PID 0x2222 is wrong.",
          "FWType \"qfw\" is neither QFW nor HEX",
          "Special VID 0x3333, PID 0x4444: firmware "
          "file missing",
          "Start.bmp is missing"})
        EXPECT_THAT(run.out, HasSubstr(expected));
    // The bitmap stored as BACKGROUND.bmp is reported under its expected name Background.bmp, so
    // lookups ignore case.
    EXPECT_THAT(run.out, HasSubstr("Background.bmp  found    settings/image/BACKGROUND.bmp"));
    EXPECT_THAT(run.out, Not(HasSubstr("Background.bmp is missing")));
}

// The values here are quoted, written in hex or followed by text. 0x10 is read as 16, and "0x0109
// (v1.09)" is read as 0x109 = 265. The colour shows R 215 from the quoted "215", G 0 because it is
// absent, and B 16.
TEST(CheckSettingsCommand, ShowsValuesAsTheProfileFunctionsReadThem) {
    ScratchFolder scratch("check-settings-profile");
    TempBaseOverride temp(scratch.path());
    const std::string ini =
        "[UISettings]\nISPTitle='Firmware Update'\nProgramOneTime=1\nCurVersion=0x0109 (v1.09)\n"
        "ISPMSGFontColorB=0x10\nISPMSGFontColorR=\"215\"\n"
        "[SpecialPID]\nCount=0x1\n[SpecialPID0]\nVID='0x3333'\nPID=0x4444\nCodeSecurity=0x2\n";
    writeZip(scratch.file("pkg.zip"), {{"Settings/UISettings.ini", utf16Ini(ini), 0, {}, {}}});
    const CliRun run = runKzispCli({"check-settings", scratch.file("pkg.zip")});
    ASSERT_EQ(run.code, kExitOk) << run.err;
    for (const char* expected :
         {"  ISPTitle                 \"Firmware Update\"\n", "  ISPMSGFontColorB         16\n",
          "message colour RGB(215,0,16)", "CurVersion 265",
          "Special devices: 1 in the list ([SpecialPID] Count=1)",
          "VID 0x3333, PID 0x4444, chip , type , code security 2"})
        EXPECT_THAT(run.out, HasSubstr(expected));
    EXPECT_THAT(run.out, Not(HasSubstr("is no number")));
}

// FWName app.hex matches the stored entry App.hex, and the folders differ in case from the example
// package, yet the firmware is still found.
TEST(CheckSettingsCommand, FindsSpecialFirmwareWhateverItsCase) {
    ScratchFolder scratch("check-settings-case");
    TempBaseOverride temp(scratch.path());
    const std::string ini =
        "[SpecialPID]\nCount=1\n"
        "[SpecialPID0]\nVID=0x3333\nPID=0x4444\nChipName=KZR3011x\nFWType=HEX\n"
        "FWName=app.hex\nCodeSecurity=0\n";
    writeZip(scratch.file("pkg.zip"), {{"settings/uisettings.ini", utf16Ini(ini), 0, {}, {}},
                                       {"settings/fwfiles/App.hex", {':'}, 0, {}, {}}});
    const CliRun run = runKzispCli({"check-settings", scratch.file("pkg.zip")});
    ASSERT_EQ(run.code, kExitOk) << run.err;
    EXPECT_THAT(run.out, HasSubstr("firmware settings/fwfiles/App.hex: found, readable"));
    EXPECT_THAT(run.out, Not(HasSubstr("firmware file missing")));
}

// Three unreadable packages: a missing file, a text file that is not a zip, and a zip whose only
// entry climbs out with "../". Each one must give kExitFailure and say something on standard
// error.
TEST(CheckSettingsCommand, FailsWhenThePackageCannotBeRead) {
    ScratchFolder scratch("check-settings-bad");
    TempBaseOverride temp(scratch.path());
    std::ofstream(scratch.file("junk.zip")) << "not a zip";
    writeZip(scratch.file("climb.zip"), {{"../escape.txt", {'x'}, 0, {}, {}}});
    for (const std::string& package :
         {scratch.file("missing.zip"), scratch.file("junk.zip"), scratch.file("climb.zip")}) {
        const CliRun run = runKzispCli({"check-settings", package});
        EXPECT_EQ(run.code, kExitFailure) << package;
        EXPECT_FALSE(run.err.empty()) << package;
    }
    // The climbing entry must not have been written anywhere in the scratch folder.
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "escape.txt"));
}

}  // namespace
}  // namespace kzisp::cli::test
