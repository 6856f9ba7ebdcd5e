// kzisp-cli flash against simulated chips in virtual time ("fast"): the examples update,
// each kind of failure has its own exit code and message, and the --verbose and --json
// outputs keep their formats.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "cli/exit_codes.h"
#include "cli_run.h"
#include "json_check.h"
#include "sim/sim_attach.h"
#include "sim/sim_backend.h"
#include "sim/sim_config.h"

namespace kzisp::cli::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// These paths are built during static initialisation, so KZISP_EXAMPLES must already be set when
// the test binary starts.
const std::string kQfw = examplePath("kzm30220.qfw");
const std::string kHex = examplePath("kzr3011x.hex");
const std::string kBin = examplePath("kzm32640.bin");

// The extra options are appended after --simulate, so each test can add to the common base.
std::vector<std::string> flashArgs(const std::string& chip, const std::string& file,
                                   const std::string& simulate,
                                   std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"flash", "--chip", chip, "--file", file, "--simulate", simulate};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// The memory a freshly attached simulated chip starts with.
std::vector<uint8_t> initialFlash(const std::string& spec) {
    // Parses the same spec, attaches a simulated chip to a fresh backend and returns its memory.
    // This is the baseline that a dump from an untouched chip must equal.
    SimConfig config;
    std::string error;
    EXPECT_TRUE(parseSimulationSpec(spec, config, error)) << error;
    SimHidBackend backend;
    return attachSimulatedDevice(backend, config).device->flash();
}

// fast is a bare flag. Leaving it out turns virtual time off again, and giving it a value
// ("fast=1") is refused.
TEST(FlashFastOption, SelectsVirtualTimeOnlyWhenAsked) {
    SimConfig config;
    std::string error;
    ASSERT_TRUE(parseSimulationSpec("KZM30220:boot,fast", config, error)) << error;
    EXPECT_TRUE(config.virtualTime);
    ASSERT_TRUE(parseSimulationSpec("KZM30220:boot", config, error)) << error;
    EXPECT_FALSE(config.virtualTime);
    EXPECT_FALSE(parseSimulationSpec("KZM30220:fast=1", config, error));
}

// Each chip is paired with the firmware format it takes: QFW for KZM30220, HEX for KZR3011x and
// BIN for KZM32640.
TEST(FlashExamples, EachExampleUpdatesItsSimulatedChip) {
    const struct {
        const char* chip;
        const std::string& file;
    } cases[] = {{"KZM30220", kQfw}, {"KZR3011x", kHex}, {"KZM32640", kBin}};
    for (const auto& c : cases) {
        const CliRun r = runKzispCli(flashArgs(c.chip, c.file, std::string(c.chip) + ":fast"));
        EXPECT_EQ(r.code, kExitOk) << c.chip << '\n' << r.err;
        EXPECT_THAT(r.out, HasSubstr(std::string("Updated ") + c.chip + " at sim/0/"));
    }
}

// Piped, the output names every stage the update passes, in order.
TEST(FlashProgressLines, NameEveryStageTheUpdatePasses) {
    // The two families run Verify and Code option in opposite orders.
    const struct {
        const char* chip;
        const std::string& file;
        std::vector<std::string> stages;
    } cases[] = {
        {"KZM30220",
         kQfw,
         {"Boot request", "Device check", "Erase", "Data", "Code option", "Verify",
          "Return to user mode"}},
        {"KZR3011x",
         kHex,
         {"Boot request", "Device check", "Erase", "Data", "Verify", "Code option",
          "Return to user mode"}},
    };
    for (const auto& c : cases) {
        const CliRun r = runKzispCli(flashArgs(c.chip, c.file, std::string(c.chip) + ":fast"));
        ASSERT_EQ(r.code, kExitOk) << r.err;
        std::vector<std::string> stages;
        for (const std::string& line : splitLines(r.err)) {
            // Stage names are the unindented lines. Indented lines such as "  data 50%" are
            // progress within a stage.
            if (!line.empty() && line[0] != ' ') stages.push_back(line);
        }
        EXPECT_EQ(stages, c.stages) << r.err;
        EXPECT_THAT(r.err, HasSubstr("  data 50%\n"));
    }
}

// Arguments that are wrong before any device is touched, and each kind of failed run.
TEST(FlashExitCodes, EveryFailureHasItsCodeAndAMessage) {
    // Password length is counted in characters, not bytes. "5319072" followed by U+00B2 is eight
    // characters (nine bytes), so it fails the digits rule. "531907" followed by U+00B2 is seven
    // characters, so it fails the length rule.
    const struct {
        std::vector<std::string> args;
        int code;
        std::vector<const char*> messages;  // all on standard error
    } cases[] = {
        {flashArgs("KZM3022", kQfw, "KZM30220:fast"), kExitUsage, {"Unknown chip 'KZM3022'"}},
        {flashArgs("KZM30220", kQfw, "KZM30220:fast", {"--password", "1234567"}),
         kExitUsage,
         {"Password should be 8 characters!!", "Wrong Password Format!!"}},
        {flashArgs("KZM30220", kQfw, "KZM30220:fast", {"--password", "123456789"}),
         kExitUsage,
         {"Password should be 8 characters!!", "Wrong Password Format!!"}},
        {flashArgs("KZM30220", kQfw, "KZM30220:fast", {"--password", "5319O724"}),
         kExitUsage,
         {"Only 0 ~ 9 can be filled!!", "Wrong Password Format!!"}},
        {flashArgs("KZM30220", kQfw, "KZM30220:fast", {"--password", "5319072\u00b2"}),
         kExitUsage,
         {"Only 0 ~ 9 can be filled!!", "Wrong Password Format!!"}},
        {flashArgs("KZM30220", kQfw, "KZM30220:fast", {"--password", "531907\u00b2"}),
         kExitUsage,
         {"Password should be 8 characters!!", "Wrong Password Format!!"}},
        {flashArgs("KZM30220", kQfw, "KZM30220:fast", {"--password", ""}),
         kExitUsage,
         {"Password should be entered!!", "Wrong Password Format!!"}},
        {flashArgs("KZM30220", kQfw, "KZM30220:fast", {"--vid", "5E1G"}),
         kExitUsage,
         {"--vid and --pid take 1 to 4 hexadecimal digits"}},
        {flashArgs("KZM30220", kQfw, "KZM30220:fast", {"--pid", "12345"}),
         kExitUsage,
         {"--vid and --pid take 1 to 4 hexadecimal digits"}},
        {flashArgs("KZM30220", kQfw, "KZM30220:fast", {"--boot-cmd", "AA55A55AFF0033C"}),
         kExitUsage,
         {"--boot-cmd takes exactly 16 hexadecimal digits"}},
        {flashArgs("KZM30220", kQfw, "KZM30220:fast", {"--boot-cmd", "AA55A55AFF0033CG"}),
         kExitUsage,
         {"--boot-cmd takes exactly 16 hexadecimal digits"}},
        {flashArgs("KZM30220", kQfw, "KZM30220:fast", {"--yes", "--no"}), kExitUsage, {"--no"}},
        {flashArgs("KZR3011x", kHex, "KZR3011x:fast", {"--security", "4"}),
         kExitUsage,
         {"--security"}},
        {flashArgs("KZM30220", kQfw, "KZM30220:fast,warp"), kExitUsage, {"unknown option 'warp'"}},
        {flashArgs("KZM30220", examplePath("missing.qfw"), "KZM30220:fast"),
         kExitFirmware,
         {"Cannot use", "missing.qfw"}},
        {flashArgs("KZR3011x", kQfw, "KZR3011x:fast"),
         kExitFirmware,
         {"Cannot use", "KZR3011x firmware comes as a .hex or .bin file"}},
        {flashArgs("KZM30220", kHex, "KZM30220:fast"),
         kExitFirmware,
         {"KZM30220 firmware comes as a QFW file"}},
        {flashArgs("KZM31100", kQfw, "KZM31100:fast"), kExitFirmware, {"Cannot use", "KZM31100"}},
        // A 64-byte device never answers an 8-byte chip's search, in either mode.
        {flashArgs("KZM30220", kQfw, "KZR3011x:fast"),
         kExitNoDevice,
         {"No device found: ", "5E1B:4537", "5E1B:7300"}},
        {flashArgs("KZM30220", kQfw, "KZM30220:fast,password=11111111"),
         kExitUpdateFailed,
         {"CompareISPPassword_02", "refused the ISP password"}},
        {flashArgs("KZM30220", kQfw, "KZM30220:fast,xtal-mismatch", {"--no"}),
         kExitUpdateFailed,
         {"X'tal setting in code option does not match!!", "no (--no)", "nothing was erased"}},
        // Without a terminal and without --yes the question is answered No.
        {flashArgs("KZM30220", kQfw, "KZM30220:fast,xtal-mismatch"),
         kExitUpdateFailed,
         {"no terminal to ask"}},
        {flashArgs("KZM30220", kQfw, "KZM30220:fast,xtal-mismatch", {"--yes"}),
         kExitOk,
         {"yes (--yes)"}},
    };
    // The label joins the arguments so a failing case can be identified in the output.
    for (const auto& c : cases) {
        const CliRun r = runKzispCli(c.args);
        std::string label;
        for (const std::string& a : c.args) label += a + ' ';
        EXPECT_EQ(r.code, c.code) << label << '\n' << r.err;
        for (const char* m : c.messages) EXPECT_THAT(r.err, HasSubstr(m)) << label;
    }
}

// dump= writes the chip's memory to the file after the run. Comparing that file with initialFlash
// for the same spec shows the declined run changed nothing.
TEST(FlashXtal, DeclinedQuestionStopsBeforeAnythingIsErased) {
    ScratchFolder folder("xtal-no");
    const std::string spec = "KZM30220:fast,xtal-mismatch";
    const CliRun r = runKzispCli(flashArgs(
        "KZM30220", kQfw, spec + ",dump=" + folder.file("chip.bin"), {"--no", "--verbose"}));
    ASSERT_EQ(r.code, kExitUpdateFailed) << r.err;
    EXPECT_EQ(readFileBytes(folder.file("chip.bin")), initialFlash(spec));
    // The code-option read is the last report exchanged: no Enable Erase or anything else.
    std::vector<std::string> sent;
    for (const std::string& line : splitLines(r.err))
        if (line.starts_with("> ")) sent.push_back(line);
    ASSERT_FALSE(sent.empty());
    EXPECT_THAT(sent.back(), ::testing::StartsWith("> 09 "));
    for (const std::string& line : sent) EXPECT_THAT(line, Not(::testing::StartsWith("> 04 ")));
}

TEST(FlashXtal, QuestionAskedAtATerminalTakesTheTypedAnswer) {
    const std::vector<std::string> args =
        flashArgs("KZM30220", kQfw, "KZM30220:fast,xtal-mismatch");
    // A typed "y" goes ahead. Both "n" and empty input, which reaches end of stream, decline. The
    // [y/N] prompt must appear each time.
    for (const auto& [typed, code] :
         {std::pair{"y\n", kExitOk}, std::pair{"n\n", kExitUpdateFailed},
          std::pair{"", kExitUpdateFailed}}) {
        std::vector<const char*> argv{"kzisp-cli"};
        for (const std::string& a : args) argv.push_back(a.c_str());
        std::ostringstream out;
        std::ostringstream err;
        std::istringstream in(typed);
        CliEnvironment env{out, err, in, false, true};
        EXPECT_EQ(runCli(static_cast<int>(argv.size()), argv.data(), env), code) << typed;
        EXPECT_THAT(err.str(), HasSubstr("[y/N]"));
    }
}

// With --json the progress lines go away, so standard error holds the trace alone.
TEST(FlashVerbose, EveryReportIsOneHexLineStartingWithTheBootRequest) {
    // Each line is a direction mark, a space, then upper-case hex bytes separated by single
    // spaces, with no trailing space.
    const std::regex line("^[<>] ([0-9A-F]{2} )*[0-9A-F]{2}$");
    const struct {
        const char* chip;
        const std::string& file;
        std::size_t reportSize;
    } cases[] = {{"KZM30220", kQfw, 8}, {"KZR3011x", kHex, 64}};
    for (const auto& c : cases) {
        const CliRun r = runKzispCli(
            flashArgs(c.chip, c.file, std::string(c.chip) + ":fast", {"--verbose", "--json"}));
        ASSERT_EQ(r.code, kExitOk) << r.err;
        const std::vector<std::string> lines = splitLines(r.err);
        ASSERT_GT(lines.size(), 100u) << c.chip;
        for (const std::string& l : lines) ASSERT_TRUE(std::regex_match(l, line)) << l;
        // The boot request is padded with 00 bytes up to the report size: nothing extra for 8
        // bytes, and 56 bytes for 64.
        std::string bootRequest = "> AA 55 A5 5A FF 00 33 CC";
        for (std::size_t i = 8; i < c.reportSize; ++i) bootRequest += " 00";
        EXPECT_EQ(lines.front(), bootRequest) << c.chip;
        // Each byte takes three characters ("XX "), plus "> " and minus the last space, so the
        // length is 3n+1: 25 for 8 bytes and 193 for 64.
        EXPECT_EQ(lines.back().size(), 3 * c.reportSize + 1) << c.chip;
    }
}

// A simulated fault that cannot fire, or that the run never reached, is named: a test that
// meant to try a failure must not pass on a clean run without knowing it.
TEST(FlashSimulatedFaults, AFaultThatNeverFiresIsNamed) {
    // unsaid is text that must be absent from standard error. nullptr skips that check.
    const struct {
        const char* chip;
        const std::string& file;
        const char* simulate;
        int code;
        std::vector<const char*> said;  // on standard error
        const char* unsaid;
    } cases[] = {
        // The 64-byte family's password gets no reply: the nak lands on the erase's.
        {"KZR3011x",
         kHex,
         "KZR3011x:fast,fault=nak@cmd=02",
         kExitOk,
         {"--simulate: sim/0: fault=nak@cmd=02 fired on the reply to command 04: command 02 "
          "gets no reply that it suits"},
         "warning"},
        {"KZR3011x",
         kHex,
         "KZR3011x:fast,fault=nak@cmd=22",
         kExitOk,
         {"--simulate: warning: sim/0: fault=nak@cmd=22 never fires: the boot loader of "
          "KZR3011x receives commands 01 to 09 only",
          "--simulate: sim/0: fault=nak@cmd=22 never fired"},
         nullptr},
        {"KZM30220",
         kQfw,
         "KZM30220:fast,fault=nak@report=99999",
         kExitOk,
         {"--simulate: sim/0: fault=nak@report=99999 never fired"},
         "warning"},
        {"KZM30220", kQfw, "KZM30220:fast,fault=nak@cmd=02", kExitUpdateFailed, {}, "never"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.simulate);
        // --json removes the progress lines, so standard error holds only the run's messages and
        // the --simulate notices.
        const CliRun r = runKzispCli(flashArgs(c.chip, c.file, c.simulate, {"--json"}));
        EXPECT_EQ(r.code, c.code) << r.err;
        for (const char* text : c.said) EXPECT_THAT(r.err, HasSubstr(text));
        if (c.unsaid != nullptr) {
            EXPECT_THAT(r.err, Not(HasSubstr(c.unsaid)));
        }
    }
}

// The outcomes are success, failed, no_device and firmware_refused. Every one must print the same
// five keys on a single line, whatever the exit code.
TEST(FlashJson, OneObjectWithOutcomeChipDeviceDurationAndFailingStep) {
    const struct {
        std::vector<std::string> args;
        int code;
        const char* outcome;
        const char* fragment;  // a piece of the object that names the cause
    } cases[] = {
        {flashArgs("KZM30220", kQfw, "KZM30220:fast"), kExitOk, "success", "\"failure\":null"},
        {flashArgs("KZM30220", kQfw, "KZM30220:fast,password=11111111"), kExitUpdateFailed,
         "failed", "\"step\":\"CompareISPPassword_02\""},
        {flashArgs("KZM30220", kQfw, "KZR3011x:fast"), kExitNoDevice, "no_device",
         "\"device\":null"},
        {flashArgs("KZM31100", kQfw, "KZM31100:fast"), kExitFirmware, "firmware_refused",
         "KZM31100"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back("--json");
        const CliRun r = runKzispCli(args);
        EXPECT_EQ(r.code, c.code) << r.err;
        ASSERT_EQ(splitLines(r.out).size(), 1u) << r.out;
        std::set<std::string> keys;
        EXPECT_TRUE(JsonCheck::isObject(r.out, &keys)) << r.out;
        for (const char* key : {"outcome", "chip", "device", "duration_s", "failure"})
            EXPECT_EQ(keys.count(key), 1u) << key << " in " << r.out;
        EXPECT_THAT(r.out, HasSubstr(std::string("\"outcome\":\"") + c.outcome + '"'));
        EXPECT_THAT(r.out, HasSubstr(c.fragment));
    }
}

// Checks the checker itself. It must reject an empty input, an array, an unclosed object, two
// objects, a missing value, a trailing comma, an unquoted key, a raw newline inside a string and a
// misspelled literal. It must accept surrounding whitespace, nesting, negative exponents and an
// escaped quote.
TEST(JsonCheckSelf, RefusesWhatIsNotOneObject) {
    for (const char* bad : {"", "[]", "{", "{\"a\":1}{}", "{\"a\":}", "{\"a\":1,}", "{a:1}",
                            "{\"a\":\"x\ny\"}", "{\"a\":tru}"}) {
        EXPECT_FALSE(JsonCheck::isObject(bad)) << bad;
    }
    EXPECT_TRUE(JsonCheck::isObject(" {\"a\":[1,-2.5e3,{\"b\":null}],\"c\":\"\\\"\"}\n"));
}

}  // namespace
}  // namespace kzisp::cli::test
