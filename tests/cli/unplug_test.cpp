// kzisp-cli flash with the simulated device pulled out mid-update: the run ends as a failed
// update (not a missing device, not a success) and says which step found the device gone
// and that it may have been unplugged.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/exit_codes.h"
#include "cli_run.h"
#include "json_check.h"

namespace kzisp::cli::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::vector<std::string> unpluggedFlash(const char* chip, const std::string& file, int afterReport,
                                        std::vector<std::string> extra = {}) {
    std::vector<std::string> args{
        "--simulate",
        std::string(chip) + ":fast,fault=unplug@report=" + std::to_string(afterReport),
        "flash",
        "--chip",
        chip,
        "--file",
        file};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

TEST(FlashUnplugged, FailsAsAnUpdateAndNamesTheStepThatFoundTheDeviceGone) {
    const std::string qfw = examplePath("kzm30220.qfw");
    // The report that found the device gone says which request, which node and why.
    const std::string gone = " sim/0/kzm30220 failed: the device is not attached.";
    const struct {
        int afterReport;
        std::string step;
    } cases[] = {
        // Among the first commands.
        {5, "GetCodeOption_09 returned RETURN_OUT_FAILED: set feature report on" + gone},
        // Between a command and its reply.
        {6, "GetCodeOption_09 returned RETURN_IN_FAILED: get feature report from" + gone},
        // In the data phase.
        {200, "a data packet could not be sent: set feature report on" + gone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.afterReport);
        const CliRun r = runKzispCli(unpluggedFlash("KZM30220", qfw, c.afterReport));
        EXPECT_EQ(r.code, kExitUpdateFailed) << r.err;
        EXPECT_THAT(r.err, HasSubstr("Update of KZM30220 failed: " + c.step));
        EXPECT_THAT(r.err, HasSubstr("The device stopped answering during the update: was it "
                                     "unplugged?"));
        EXPECT_THAT(r.out, Not(HasSubstr("Updated")));
    }
}

// The 64-byte family also tells the desktop: one status code, that of the data phase.
TEST(FlashUnplugged, JsonReportCarriesTheFailedStepAndOneStatusCode) {
    const CliRun r =
        runKzispCli(unpluggedFlash("KZR3011x", examplePath("kzr3011x.hex"), 40, {"--json"}));
    EXPECT_EQ(r.code, kExitUpdateFailed) << r.err;
    EXPECT_TRUE(JsonCheck::isObject(r.out)) << r.out;
    EXPECT_THAT(r.out, HasSubstr("\"outcome\":\"failed\""));
    EXPECT_THAT(r.out, HasSubstr("\"failure\":{\"step\":\"SendData\""));
    EXPECT_THAT(r.out, HasSubstr("\"status_codes\":[13]"));
}

}  // namespace
}  // namespace kzisp::cli::test
