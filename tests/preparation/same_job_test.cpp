// The window and the command line prepare the same update from the same inputs: the real
// controller behind a fake window and the real `kzisp-cli flash`, each on its own simulated
// chip of the same kind. The chips' memory afterwards shows the job each ran: the image
// bytes, the serial number at its place, the special device chosen; a password packed
// differently would fail the update on the chip, which asks for it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/cli_run.h"
#include "cli/exit_codes.h"
#include "controller/scenario_harness.h"
#include "files/resource_store.h"
#include "settings/ini_file.h"
#include "settings/rolling_code.h"
#include "support/rolling_code_cases.h"

namespace kzisp::test {
namespace {

using cli::test::CliRun;
using cli::test::examplePath;
using cli::test::readFileBytes;
using cli::test::runKzispCli;

enum class Source { File, Package };

struct SameJobCase {
    const char* what;
    Source source;
    std::string chip;         // the chip chosen, or the one the package names
    std::string firmware;     // the firmware file, or the one the package is made of
    bool settings;            // the package carries the example settings (one special device)
    std::string device;       // the simulated device attached
    bool rollingCode;         // a rolling-code file beside the firmware, ticked in the window
    std::string updatedChip;  // the chip programmed; empty: no device is found
    std::string rollingCodeName = {};  // the rolling-code file's name when not the exact one
};

std::vector<SameJobCase> cases() {
    const std::string qfw = examplePath("kzm30220.qfw");
    const std::string hex = examplePath("kzr3011x.hex");
    return {
        {"a QFW file", Source::File, "KZM30220", qfw, false, "KZM30220:password=12345678", false,
         "KZM30220"},
        {"a HEX file without serials", Source::File, "KZR3011x", hex, false,
         "KZR3011x:password=12345678", false, "KZR3011x"},
        {"a HEX file with serials", Source::File, "KZR3011x", hex, false,
         "KZR3011x:password=12345678", true, "KZR3011x"},
        {"a HEX file with serials in a lower-case .ini", Source::File, "KZR3011x", hex, false,
         "KZR3011x:password=12345678", true, "KZR3011x", "kzr3011x.ini"},
        {"a package", Source::Package, "KZM30220", qfw, false, "KZM30220:password=12345678", false,
         "KZM30220"},
        {"a package whose special device is attached", Source::Package, "KZM30220", qfw, true,
         "KZR3011x:pid=4600", false, "KZR3011x"},
        {"a package whose special device is absent", Source::Package, "KZM30220", qfw, true,
         "KZM30220", false, ""},
        {"a package ticked for serials (it never carries any)", Source::Package, "KZM30220", qfw,
         false, "KZM30220:password=12345678", true, "KZM30220"},
    };
}

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// One case's inputs on disk, the same files for both front ends: the firmware (with its
// rolling-code file) or the updater carrying the package.
struct Inputs {
    Inputs(const SameJobCase& c, const fs::path& folder) : base(folder) {
        fs::create_directories(folder);
        if (c.source == Source::File) {
            firmware = folder / fs::path(c.firmware).filename();
            fs::copy_file(c.firmware, firmware);
            if (c.rollingCode) {
                rollingCode = c.rollingCodeName.empty() ? rollingCodeFilePath(firmware)
                                                        : folder / c.rollingCodeName;
                std::ofstream(rollingCode, std::ios::binary) << soundRollingIni();
            }
            return;
        }
        const fs::path program = folder / "kzisp";
        std::ofstream(program, std::ios::binary) << "#!/bin/sh\nexit 0\n";
        updater = folder / "updater";
        std::vector<std::string> args{"pack",           "--chip",   c.chip,
                                      "--image",        c.firmware, "--out",
                                      updater.string(), "--base",   program.string()};
        if (c.settings)
            args.insert(args.end(), {"--settings", examplePath("settings.zip")});
        else
            args.insert(args.end(), {"--password", "12345678"});
        const CliRun packed = runKzispCli(args);
        EXPECT_EQ(packed.code, cli::kExitOk) << packed.err;
    }
    fs::path base;
    fs::path firmware;
    fs::path rollingCode;
    fs::path updater;
};

struct WindowRun {
    bool updated = false;
    std::string chip;
    std::vector<uint8_t> flashBefore;
    std::vector<uint8_t> flash;
    std::string rollingCode;  // the rolling-code file afterwards
};

WindowRun runWindow(const SameJobCase& c, const Inputs& in) {
    WindowRun run;
    ScenarioHarness h(c.device);
    if (c.source == Source::Package) {
        const ResourceTrailerRead read = readResourceTrailer(in.updater);
        EXPECT_EQ(read.status, ResourceTrailerStatus::Found) << read.reason;
        h.resources = read.store;
        h.embedded = true;
    }
    UpdateController& controller = h.startUp();
    run.flashBefore = h.chip.device->flash();
    if (c.source == Source::File) {
        h.window.controls.password = "12345678";
        h.window.chipListAnswers = {c.chip};
        h.window.fileAnswers = {in.firmware};
        controller.loadFirmware();
        EXPECT_TRUE(controller.controls().imageLoaded);
    }
    h.window.controls.rollingCodeChecked = c.rollingCode;
    if (h.runUpdate()) {
        run.updated = !h.window.log.empty() &&
                      h.window.log.back() == controller.settings().textOf(UiKey::ISPSuccessMSG);
    }
    run.chip = controller.chipName();
    run.flash = h.chip.device->flash();
    if (!in.rollingCode.empty()) run.rollingCode = readText(in.rollingCode);
    return run;
}

struct LineRun {
    CliRun cli;
    std::vector<uint8_t> flash;
    std::string rollingCode;
};

LineRun runLine(const SameJobCase& c, const Inputs& in) {
    LineRun run;
    const fs::path dump = in.base / "chip.bin";
    const char joint = c.device.find(':') == std::string::npos ? ':' : ',';
    std::vector<std::string> args{"--simulate", c.device + joint + "fast,dump=" + dump.string(),
                                  "flash", "--json"};
    if (c.source == Source::File) {
        args.insert(args.end(),
                    {"--chip", c.chip, "--file", in.firmware.string(), "--password", "12345678"});
    } else {
        args.insert(args.end(), {"--package", in.updater.string()});
    }
    run.cli = runKzispCli(args);
    run.flash = readFileBytes(dump);
    if (!in.rollingCode.empty()) run.rollingCode = readText(in.rollingCode);
    return run;
}

TEST(SameJob, TheWindowAndTheCommandLinePrepareTheSameUpdate) {
    ScratchFolder folder;
    for (const SameJobCase& c : cases()) {
        SCOPED_TRACE(c.what);
        // Each front end its own copy: the serials each takes must start from the same file.
        const Inputs forWindow(c, folder.path() / "window");
        const Inputs forLine(c, folder.path() / "line");
        const WindowRun window = runWindow(c, forWindow);
        const LineRun line = runLine(c, forLine);

        if (c.updatedChip.empty()) {
            EXPECT_FALSE(window.updated);
            EXPECT_EQ(window.flash, window.flashBefore) << "the window programmed a chip";
            EXPECT_EQ(line.cli.code, cli::kExitNoDevice) << line.cli.err;
            // The chips start alike: the command line's must be as the window's was.
            EXPECT_EQ(line.flash, window.flashBefore) << "the command line programmed a chip";
        } else {
            EXPECT_TRUE(window.updated);
            EXPECT_EQ(line.cli.code, cli::kExitOk) << line.cli.err;
            EXPECT_EQ(window.chip, c.updatedChip);
            EXPECT_NE(line.cli.out.find("\"chip\":\"" + c.updatedChip + "\""), std::string::npos)
                << line.cli.out;
            ASSERT_EQ(window.flash.size(), line.flash.size());
            EXPECT_TRUE(window.flash == line.flash) << "the chips hold different memory";
            EXPECT_NE(window.flash, window.flashBefore) << "nothing was programmed";
        }
        EXPECT_EQ(window.rollingCode, line.rollingCode) << "the serials went different ways";
        if (c.rollingCode && c.source == Source::File) {
            EXPECT_EQ(IniFile::parse(window.rollingCode).readString(kRollingCodeSection, "Count"),
                      "0000000000000011");
        }
        fs::remove_all(folder.path() / "window");
        fs::remove_all(folder.path() / "line");
    }
}

}  // namespace
}  // namespace kzisp::test
