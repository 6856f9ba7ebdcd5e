// A device that is attached but that this user may not open (no udev rule): kzisp-cli
// says so and names the rule, instead of leaving the user with "not found".
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/exit_codes.h"
#include "cli_run.h"

namespace kzisp::cli::test {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

const std::string kQfw = examplePath("kzm30220.qfw");

// The locked simulation attaches a device this user cannot open: the listing still shows its
// VID:PID with a question mark after it and names the udev rule.
TEST(PermissionMessage, DeviceListShowsTheIdsOfALockedInterfaceAndTheRule) {
    const CliRun r = runKzispCli({"--simulate", "KZM30220:locked", "devices"});
    EXPECT_EQ(r.code, kExitOk) << r.err;
    EXPECT_THAT(r.out, AllOf(HasSubstr("5E1B:4537  ?"),
                             HasSubstr("permission denied; install the udev rule 60-kzisp.rules")));
}

// Each search, by application IDs, boot-loader IDs, customer IDs or devices --vid/--pid, must end
// with kExitNoDevice and name the attached device it could not open.
TEST(PermissionMessage, EachSearchNamesTheLockedDeviceOnceWithWhatToDo) {
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::vector<const char*> said;
    } cases[] = {
        {"flash, application firmware",
         {"--simulate", "KZM30220:locked,fast", "flash", "--chip", "KZM30220", "--file", kQfw},
         {"No device found: ", "(5E1B:4537) is attached, but this user may not open it",
          "Install the udev rule 60-kzisp.rules"}},
        // Found only by the boot-loader IDs of the chip's record.
        {"flash, boot loader",
         {"--simulate", "KZM30220:boot,locked,fast", "flash", "--chip", "KZM30220", "--file", kQfw},
         {"No device found: ", "(5E1B:7300) is attached"}},
        {"flash, customer IDs",
         {"--simulate", "KZM30220:locked,fast,vid=1234,pid=00AB", "flash", "--chip", "KZM30220",
          "--file", kQfw, "--vid", "1234", "--pid", "00AB", "--no-boot-loader-search"},
         {"(1234:00AB) is attached", "add a line for 1234:00AB"}},
        {"devices search",
         {"--simulate", "KZM30220:locked", "devices", "--vid", "5E1B", "--pid", "4537"},
         {"No device 5E1B:4537", "(5E1B:4537) is attached"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun r = runKzispCli(c.args);
        EXPECT_EQ(r.code, kExitNoDevice) << r.err;
        for (const char* text : c.said) EXPECT_THAT(r.err, HasSubstr(text));
        // The locked interface is told about once, not again as an unknown one.
        EXPECT_THAT(r.err, Not(HasSubstr(": cannot open")));
    }
}

// With --json the hint goes into the reason field and stderr stays empty; when the simulated
// device has VID 1111 and so does not match the search, reason is null.
TEST(PermissionMessage, JsonCarriesTheHintAsTheReason) {
    const CliRun r = runKzispCli({"--simulate", "KZM30220:locked,fast", "flash", "--chip",
                                  "KZM30220", "--file", kQfw, "--json"});
    EXPECT_EQ(r.code, kExitNoDevice);
    EXPECT_THAT(r.out, AllOf(HasSubstr("\"outcome\":\"no_device\""),
                             HasSubstr("\"reason\":\"sim/0/kzm30220 (5E1B:4537)"),
                             HasSubstr("udev rule 60-kzisp.rules")));
    // In JSON mode the message lives only in the printed object.
    EXPECT_EQ(r.err, "");

    const CliRun unplugged = runKzispCli({"--simulate", "KZM30220:fast,vid=1111", "flash", "--chip",
                                          "KZM30220", "--file", kQfw, "--json"});
    EXPECT_EQ(unplugged.code, kExitNoDevice);
    EXPECT_THAT(unplugged.out, HasSubstr("\"reason\":null"));
}

}  // namespace
}  // namespace kzisp::cli::test
