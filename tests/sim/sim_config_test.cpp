/*
 * Checks parseSimulationSpec, which turns a chip name, optionally followed by ':' and
 * comma-separated options, into a SimConfig or fills an error message. It also covers
 * formatFaultRule, simConfigWarnings and closeChipNames. Tests pin the defaults for a bare name,
 * where each option lands, the fault rule text form and its round trip, and the wording of errors
 * for bad specs. They also pin arrive and leave ordering, warnings for faults at commands a chip's
 * boot loader never receives, and suggestions for mistyped names.
 */
#include "sim/sim_config.h"

#include <gtest/gtest.h>

#include "catalogue/close_names.h"
#include "sim/sim_chip_facts.h"

namespace kzisp {
namespace {

TEST(SimulationSpec, DefaultsForABareChipName) {
    SimConfig c;
    std::string error;
    ASSERT_TRUE(parseSimulationSpec("KZR3033x", c, error)) << error;
    // The spec name selects a table entry whose chip is KZR30440.
    EXPECT_STREQ(simChips()[c.chipIndex].chip, "KZR30440");
    EXPECT_FALSE(c.startInBootLoader);
    EXPECT_FALSE(c.revision.has_value());
    EXPECT_EQ(c.userVid, 0x5E1B);
    EXPECT_EQ(c.userPid, 0x4537);
    EXPECT_EQ(c.userVersion, 0x0100);
    EXPECT_EQ(c.password, (std::array<uint8_t, 4>{0x53, 0x19, 0x07, 0x24}));
    EXPECT_EQ(c.securityGroup, (std::array<uint8_t, 4>{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_TRUE(c.faults.empty());
}

TEST(SimulationSpec, EveryOptionLandsInItsField) {
    SimConfig c;
    std::string error;
    // Hex options are read as bytes in order. secure=5A5A fills the last two bytes of the security
    // group and leaves the first two at 0xFF.
    ASSERT_TRUE(parseSimulationSpec(
        "KZM30220:boot,blank,rev=1,byte2=0x02,vid=1234,pid=0xabcd,version=0x0108,bootversion=7,"
        "inforev=0x0203,password=12345678,codeoption=0011223344556677,secure=5A5A,"
        "bootcmd=0102030405060708,busy=3,serial=ABC&1,xtal-mismatch,dump=/tmp/chip.bin",
        c, error))
        << error;
    EXPECT_TRUE(c.startInBootLoader);
    EXPECT_TRUE(c.blank);
    EXPECT_EQ(c.revision, 1);
    EXPECT_EQ(c.versionByte2, 2);
    EXPECT_EQ(c.userVid, 0x1234);
    EXPECT_EQ(c.userPid, 0xABCD);
    EXPECT_EQ(c.userVersion, 0x0108);
    EXPECT_EQ(c.bootVersion, 7);
    EXPECT_EQ(c.infoRevision, 0x0203);
    EXPECT_EQ(c.password, (std::array<uint8_t, 4>{0x12, 0x34, 0x56, 0x78}));
    EXPECT_EQ(c.codeOption, (std::vector<uint8_t>{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}));
    EXPECT_EQ(c.securityGroup, (std::array<uint8_t, 4>{0xFF, 0xFF, 0x5A, 0x5A}));
    EXPECT_EQ(c.bootRequest, (std::array<uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(c.busyReplies, 3u);
    // & is allowed in a serial, while # is refused, as the bad specs show.
    EXPECT_EQ(c.serial, "ABC&1");
    EXPECT_TRUE(c.xtalMismatch);
    EXPECT_EQ(c.dumpPath, "/tmp/chip.bin");
}

TEST(SimulationSpec, FaultsInTheirTextForm) {
    struct Case {
        const char* text;
        FaultRule rule;
    };
    // The rule fields in order are: kind, whether a command code triggers it, report number,
    // command code, occurrence after '#', and busy count. Command triggers keep report number 1,
    // occurrence and count default to 1, and report numbers may be hex.
    const Case cases[] = {
        {"nak@cmd=02", {FaultKind::Nak, true, 1, 0x02, 1, 1}},
        {"busy:49@cmd=26", {FaultKind::Busy, true, 1, 0x26, 1, 49}},
        {"busy@cmd=2a", {FaultKind::Busy, true, 1, 0x2A, 1, 1}},
        {"unplug@report=120", {FaultKind::Unplug, false, 120, 0, 1, 1}},
        {"sendfail@report=3", {FaultKind::SendFail, false, 3, 0, 1, 1}},
        {"readfail@report=0x10", {FaultKind::ReadFail, false, 16, 0, 1, 1}},
        {"echo@cmd=01#2", {FaultKind::Echo, true, 1, 0x01, 2, 1}},
        {"checksum@cmd=06", {FaultKind::Checksum, true, 1, 0x06, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SimConfig config;
        std::string error;
        ASSERT_TRUE(parseSimulationSpec(std::string("KZM30220:fault=") + c.text, config, error))
            << error;
        ASSERT_EQ(config.faults.size(), 1u);
        EXPECT_EQ(config.faults[0], c.rule);
        // The text form reads back to the same rule.
        SimConfig again;
        // formatFaultRule output fed back through the parser must give an equal rule.
        ASSERT_TRUE(parseSimulationSpec("KZM30220:fault=" + formatFaultRule(c.rule), again, error));
        EXPECT_EQ(again.faults[0], c.rule);
    }
}

TEST(SimulationSpec, BadSpecsSayWhatIsWrong) {
    struct Case {
        const char* text;
        const char* error;
    };
    // The name is matched with case: "kzm30220" is unknown but still gets a suggestion. arrive and
    // leave must alternate in time, starting from plugged in at 0, so leave=0 fails against that
    // implicit arrive=0.
    const Case cases[] = {
        {"KZM3022", "unknown chip 'KZM3022'; did you mean KZM30220"},
        {"kzm30220", "did you mean KZM30220"},
        {"", "unknown chip ''"},
        {"NOPE999999", "unknown chip 'NOPE999999'"},
        {"KZM30220:", "empty option"},
        {"KZM30220:boot,,blank", "empty option"},
        {"KZM30220:turbo", "unknown option 'turbo'"},
        {"KZM30220:rev=256", "option 'rev': expected a number 0..255, got '256'"},
        {"KZM30220:rev=", "option 'rev'"},
        {"KZM30220:rev", "option 'rev'"},
        {"KZM30220:rev=1x", "got '1x'"},
        {"KZM30220:vid=5E1", "option 'vid': expected 4 hex digits"},
        {"KZM30220:version=70000", "option 'version'"},
        {"KZM30220:password=5319072", "option 'password'"},
        {"KZM30220:password=5319072G", "option 'password'"},
        {"KZM30220:codeoption=FFFF", "option 'codeoption'"},
        {"KZM30220:secure=5A5", "option 'secure'"},
        {"KZM30220:bootcmd=AA55", "option 'bootcmd'"},
        {"KZM30220:serial=a#b", "option 'serial'"},
        {"KZM30220:fault=nak", "expected KIND@report=N"},
        {"KZM30220:fault=explode@cmd=02", "fault kind 'explode' is unknown"},
        {"KZM30220:fault=nak:3@cmd=02", "only busy takes a count"},
        {"KZM30220:fault=busy:0@cmd=26", "only busy takes a count"},
        {"KZM30220:fault=nak@report=0", "report number must be a number from 1"},
        {"KZM30220:fault=nak@cmd=2", "command code must be two hex digits"},
        {"KZM30220:fault=nak@cmd=02#0", "occurrence after '#'"},
        {"KZM30220:fault=nak@frame=1", "trigger must be report=N or cmd=HH"},
        {"KZM30220:arrive=", "option 'arrive': expected milliseconds 0..86400000, got ''"},
        {"KZM30220:arrive=86400001", "expected milliseconds 0..86400000"},
        {"KZM30220:leave=-1", "option 'leave': expected milliseconds"},
        {"KZM30220:arrive=500,arrive=900", "arrive=900 while the device is plugged in"},
        {"KZM30220:arrive=500,leave=500", "leave=500 is not after arrive=500"},
        {"KZM30220:leave=0", "leave=0 is not after arrive=0"},
        {"KZM30220:leave=500,leave=900", "leave=900 while the device is already unplugged"},
        {"KZM30220:leave=900,arrive=300",
         "arrive=300 is not after leave=900 (give arrive= and "
         "leave= in the order they happen)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SimConfig config;
        std::string error;
        EXPECT_FALSE(parseSimulationSpec(c.text, config, error));
        // Errors are matched by substring, so each case pins only the part of the message it
        // lists.
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

// arrive= and leave= in the order they happen, as stretches of presence from the start.
TEST(SimulationSpec, ArrivalsAndDeparturesBecomeStretchesOfPresence) {
    struct Case {
        const char* text;
        std::vector<SimPresence> presence;
    };
    // Presence begins at 0 unless arrive comes first, and a last arrive with no leave stays open.
    // leave accepts hex, and other options between them do not break the sequence.
    const Case cases[] = {
        {"KZM30220", {}},
        {"KZM30220:arrive=1500", {{1500, std::nullopt}}},
        {"KZM30220:leave=0x10", {{0, 16}}},
        {"KZM30220:arrive=0,leave=86400000", {{0, 86400000}}},
        {"KZM30220:fast,leave=5000,arrive=9000,leave=12000,boot", {{0, 5000}, {9000, 12000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SimConfig config;
        std::string error;
        ASSERT_TRUE(parseSimulationSpec(c.text, config, error)) << error;
        EXPECT_EQ(config.presence, c.presence);
    }
}

// A fault aimed at a command the chip's boot loader never receives would never fire: the
// test that sets it up would pass for the wrong reason, so it is warned about.
TEST(SimulationSpec, WarnsOfAFaultAtACommandTheChipNeverReceives) {
    struct Case {
        const char* text;
        const char* warning;  // what the warning must say; null: none
    };
    // Command-triggered faults are checked against the command range of the chip's boot loader: 20
    // to 2A for KZM325300, and 01 to 09 for the other chips listed. Report-triggered faults get no
    // warning.
    const Case cases[] = {
        {"KZM325300:fault=nak@cmd=02",
         "fault=nak@cmd=02 never fires: the boot loader of KZM325300 receives commands 20 to "
         "2A only"},
        {"KZM325300:fault=nak@cmd=22", nullptr},
        {"KZM325300:fault=busy:3@cmd=2A#4", nullptr},
        {"KZM30220:fault=nak@cmd=02", nullptr},
        {"KZM30220:fault=echo@cmd=26",
         "fault=echo@cmd=26 never fires: the boot loader of KZM30220 receives commands 01 to 09 "
         "only"},
        {"KZR3011x:fault=checksum@cmd=0A", "receives commands 01 to 09 only"},
        {"KZM30220:fault=nak@report=3", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SimConfig config;
        std::string error;
        ASSERT_TRUE(parseSimulationSpec(c.text, config, error)) << error;
        // Each spec holds one fault, so at most one warning is expected.
        const std::vector<std::string> warnings = simConfigWarnings(config);
        if (c.warning == nullptr) {
            EXPECT_TRUE(warnings.empty()) << warnings.front();
        } else {
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_NE(warnings.front().find(c.warning), std::string::npos) << warnings.front();
        }
    }
}

TEST(SimulationSpec, CloseNamesPreferTheNearest) {
    // KZM30220C is one letter off KZM30220, which comes first.
    const std::vector<std::string> close = closeChipNames("KZM30220C");
    ASSERT_FALSE(close.empty());
    EXPECT_EQ(close.front(), "KZM30220");
    EXPECT_TRUE(closeChipNames("XYZ").empty());
    // A prefix suggests every name it starts.
    const std::vector<std::string> prefix = closeChipNames("kzr30");
    EXPECT_NE(std::find(prefix.begin(), prefix.end(), "KZR3055x"), prefix.end());
}

}  // namespace
}  // namespace kzisp
