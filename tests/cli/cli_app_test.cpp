/*
 * Calls runCli directly with string streams and checks the chips and devices listings, the
 * searches against simulated chips, argument errors, help text and the --json forms. run adds the
 * program name as argv[0], and lineCount counts newline characters. Help wording and exit-code
 * text are compared word for word, including the README read from the source tree. Every --json
 * case must produce exactly one line that JsonCheck accepts as a single object.
 */
#include "cli/cli_app.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/exit_codes.h"
#include "json_check.h"

namespace kzisp::cli {
namespace {

// A local result type for the overload of runCli that takes output and error streams directly,
// separate from the CliRun in cli_run.h.
struct CliRun {
    int code;
    std::string out;
    std::string err;
};

// The arguments are taken by value so the program name can be inserted in front without changing
// the caller's list.
CliRun run(std::vector<const char*> args) {
    args.insert(args.begin(), "kzisp-cli");
    std::ostringstream out;
    std::ostringstream err;
    const int code = runCli(static_cast<int>(args.size()), args.data(), out, err);
    return {code, out.str(), err.str()};
}

// Counts '\n' characters only, so a last line without a newline is not counted.
int lineCount(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

TEST(CliChips, ListsEveryChipNameOnceAfterAHeader) {
    const CliRun r = run({"chips"});
    EXPECT_EQ(r.code, kExitOk);
    EXPECT_EQ(lineCount(r.out), 1 + 39);
    EXPECT_NE(r.out.find("KZM30220          0       0    5E1B:7300       8"), std::string::npos);
    EXPECT_NE(r.out.find("KZR31210         18       1    5E1B:7140      64"), std::string::npos);
}

TEST(CliDevices, ListsTheSimulatedDeviceInApplicationMode) {
    const CliRun r = run({"devices", "--simulate", "KZM30220"});
    EXPECT_EQ(r.code, kExitOk) << r.err;
    EXPECT_NE(r.out.find("5E1B:4537  0x0100         9  0"), std::string::npos) << r.out;
}

TEST(CliDevices, SearchFindsOnlyInterfacesOfTheRightReportLength) {
    const CliRun found = run({"--simulate", "KZR3011x", "devices", "--vid", "5E1B", "--pid",
                              "0x4537", "--report-size", "64"});
    EXPECT_EQ(found.code, kExitOk) << found.err;
    // No serial string: the device's port stands in for it.
    EXPECT_NE(found.out.find("0  sim/0/kzr3011x  sim/0  5E1B:4537  0x0100\n"), std::string::npos)
        << found.out;

    const CliRun missed = run({"devices", "--simulate", "KZR3011x", "--vid", "5E1B", "--pid",
                               "4537", "--report-size", "8"});
    EXPECT_EQ(missed.code, kExitNoDevice);
    EXPECT_EQ(missed.out, "");
    EXPECT_NE(missed.err.find("65 bytes long (try --report-size 64)"), std::string::npos)
        << missed.err;
}

// ":boot" starts the chip in its boot loader. It is then found under its own boot-loader ids,
// 5E1B:7300 in the chips table, instead of the default ids.
TEST(CliDevices, BootLoaderStartAnswersUnderTheChipsOwnIds) {
    const CliRun r =
        run({"devices", "--simulate", "KZM30220:boot", "--vid", "5E1B", "--pid", "7300"});
    EXPECT_EQ(r.code, kExitOk) << r.err;
}

// The cases are a near-miss chip name, a non-hex digit, --vid without --pid, an unsupported report
// size, no command, an unknown command and an unknown option. All must exit with kExitUsage and
// name the problem.
TEST(CliErrors, BadArgumentsGetAClearMessageAndTheUsageExitCode) {
    const struct {
        std::vector<const char*> args;
        const char* message;
    } cases[] = {
        {{"devices", "--simulate", "KZM3022"}, "did you mean KZM30220"},
        {{"devices", "--vid", "5E1G", "--pid", "4537"}, "hexadecimal digits"},
        {{"devices", "--vid", "5E1B"}, "--vid and --pid together"},
        {{"devices", "--vid", "5E1B", "--pid", "4537", "--report-size", "16"}, "report-size"},
        {{}, "A command is required"},
        {{"flush"}, "Unexpected argument 'flush'"},
        {{"chips", "--bogus"}, "Unexpected argument '--bogus'"},
    };
    for (const auto& c : cases) {
        const CliRun r = run(c.args);
        EXPECT_EQ(r.code, kExitUsage) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

TEST(CliHelp, HelpAndVersionSucceed) {
    const CliRun help = run({"--help"});
    EXPECT_EQ(help.code, kExitOk);
    EXPECT_NE(help.out.find("devices"), std::string::npos);
    EXPECT_NE(help.out.find("--simulate"), std::string::npos);
    const CliRun version = run({"--version"});
    EXPECT_EQ(version.code, kExitOk);
    EXPECT_NE(version.out.find("kzisp-cli "), std::string::npos);
}

// The command table feeds --help, the dispatch and the two usage lines; their text is what
// scripts match, so it is pinned here word for word.
TEST(CliHelp, CommandsAndUsageLinesKeepTheirOrderAndWording) {
    // The first getline skips the "Subcommands:" header. Each following line that starts with two
    // spaces gives the word up to the next space, and the first unindented line ends the list.
    const CliRun help = run({"--help"});
    std::vector<std::string> listed;
    std::istringstream lines(help.out.substr(help.out.find("Subcommands:\n")));
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line) && line.rfind("  ", 0) == 0)
        listed.push_back(line.substr(2, line.find(' ', 2) - 2));
    EXPECT_EQ(listed, (std::vector<std::string>{"chips", "devices", "flash", "station", "image",
                                                "check-settings", "pack", "inspect"}));

    // These two usage lines name six commands, while --help lists eight. station and
    // check-settings are not in them.
    EXPECT_EQ(run({}).err,
              "A command is required: chips, devices, flash, image, pack or inspect. See "
              "kzisp-cli --help.\n");
    EXPECT_EQ(run({"flush"}).err,
              "Unexpected argument 'flush'. Commands: chips, devices, flash, image, pack, "
              "inspect. See kzisp-cli --help.\n");

    // Each default is followed by a space, so the match cannot pass on a longer value that starts
    // with the same text.
    const CliRun flash = run({"flash", "--help"});
    EXPECT_NE(flash.out.find("--password TEXT=53190724 "), std::string::npos) << flash.out;
    EXPECT_NE(flash.out.find("--vid TEXT=5E1B "), std::string::npos);
    EXPECT_NE(flash.out.find("--pid TEXT=4537 "), std::string::npos);
    EXPECT_NE(help.out.find("It starts as application firmware 5E1B:4537 and answers"),
              std::string::npos);
}

}  // namespace
}  // namespace kzisp::cli

namespace kzisp::cli {
namespace {

std::string readmeText() {
    std::ifstream in(std::string(KZISP_SOURCE_DIR) + "/README.md");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// CLI11 wraps nothing, so a footer arrives as written.
TEST(CliHelp, ExitCodesReadTheSameInHelpAndReadme) {
    // The same paragraph must appear unchanged in three help outputs and in the README.
    const std::string exitCodes =
        "Exit codes: 0 success, 1 something other than the update failed (an output file or "
        "the --simulate dump could not be written, a package or updater could not be read), 2 "
        "bad arguments, 3 no matching device, 4 the device did not take the update, 5 "
        "unreadable or unsuitable firmware, or a rolling-code file or --log that cannot be read "
        "or written (said before any device), 6 interrupted: a second Ctrl-C or SIGTERM "
        "abandoned updates that were running (flash: or the first came before any update "
        "began), 7 updated, but a line of the --log production log could not be written (disk "
        "full?): the line is on stderr instead.";
    EXPECT_NE(run({"--help"}).out.find(exitCodes), std::string::npos);
    EXPECT_NE(run({"flash", "--help"}).out.find(exitCodes), std::string::npos);
    EXPECT_NE(run({"station", "--help"}).out.find(exitCodes), std::string::npos);
    EXPECT_NE(readmeText().find(exitCodes), std::string::npos);
}

TEST(CliHelp, FlashHelpSaysWhatTheXtalQuestionIs) {
    const std::string help = run({"flash", "--help"}).out;
    for (const char* words : {"The X'tal question: some chips keep their oscillator (crystal)",
                              "--yes answers yes, --no answers no"})
        EXPECT_NE(help.find(words), std::string::npos) << words << " in\n" << help;
}

TEST(CliHelp, ChipsHelpExplainsEveryColumn) {
    const std::string help = run({"chips", "--help"}).out;
    for (const char* column : {"Name is", "Record is", "Family is", "Boot loader is", "Report is"})
        EXPECT_NE(help.find(column), std::string::npos) << column << " in\n" << help;
}

}  // namespace
}  // namespace kzisp::cli

namespace kzisp::cli {
namespace {

using test::JsonCheck;

// The JSON must be one object whose only key is "chips", on a single line.
TEST(CliJson, ChipsListEveryNameAsOneObject) {
    const CliRun r = run({"chips", "--json"});
    EXPECT_EQ(r.code, kExitOk);
    std::set<std::string> keys;
    ASSERT_TRUE(JsonCheck::isObject(r.out, &keys)) << r.out;
    EXPECT_EQ(keys, std::set<std::string>{"chips"});
    EXPECT_EQ(lineCount(r.out), 1);
    EXPECT_NE(r.out.find("{\"name\":\"KZR31210\",\"record\":18,\"family\":1,\"boot_loader\":"
                         "\"5E1B:7140\",\"report_size\":64}"),
              std::string::npos);
}

// The cases are a plain listing (key "interfaces"), a locked device whose lengths and ids are null
// with an error, a matching search (key "search") and a search that misses. The miss still prints
// the object with an empty device list and exits with kExitNoDevice.
TEST(CliJson, DevicesListAndSearchAsOneObject) {
    const struct {
        std::vector<const char*> args;
        int code;
        const char* key;
        const char* expected;  // a part of the object
    } cases[] = {
        {{"devices", "--json", "--simulate", "KZM30220"},
         kExitOk,
         "interfaces",
         "{\"id\":\"sim/"
         "0\",\"ids\":\"5E1B:4537\",\"version\":\"0x0100\",\"feature_report_length\":9,"
         "\"report_ids\":[0],\"path\":\"sim/0/kzm30220\",\"error\":null}"},
        {{"devices", "--json", "--simulate", "KZM30220:locked"},
         kExitOk,
         "interfaces",
         "\"feature_report_length\":null,\"report_ids\":null,\"path\":\"sim/0/kzm30220\","
         "\"error\":\"cannot open: permission denied"},
        {{"devices", "--json", "--simulate", "KZM30220", "--vid", "5E1B", "--pid", "4537"},
         kExitOk,
         "search",
         "\"devices\":[{\"index\":0,\"path\":\"sim/0/kzm30220\",\"serial\":\"sim/0\","
         "\"ids\":\"5E1B:4537\",\"version\":\"0x0100\"}]"},
        {{"devices", "--json", "--simulate", "KZM30220", "--vid", "5E1B", "--pid", "4538"},
         kExitNoDevice,
         "search",
         "{\"search\":{\"ids\":\"5E1B:4538\",\"report_size\":8,\"report_length\":9},"
         "\"devices\":[]}"},
    };
    for (const auto& c : cases) {
        const CliRun r = run(c.args);
        // The trace prints both streams with any failure in the loop.
        SCOPED_TRACE(r.out + r.err);
        EXPECT_EQ(r.code, c.code);
        std::set<std::string> keys;
        ASSERT_TRUE(JsonCheck::isObject(r.out, &keys));
        EXPECT_EQ(keys.count(c.key), 1u);
        EXPECT_NE(r.out.find(c.expected), std::string::npos);
        EXPECT_EQ(lineCount(r.out), 1);
    }
}

}  // namespace
}  // namespace kzisp::cli
