/*
 * Tests HidDeviceTable searches against a SimHidBackend. Each case attaches ScriptedHidDevice
 * objects under node-style paths, with chosen IDs, feature length, version, feature report IDs,
 * descriptor and open error. It then checks which paths were stored in slot order, that slots past
 * the end read as empty, and the resulting lastMatchVersion. Separate tests cover the ten-entry
 * list limit with its leftOut count, the rebuilding of the table on every search, and
 * displaySerial falling back to the port path.
 */
#include "hid/hid_device_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "sim/sim_backend.h"
#include "support/scripted_hid_device.h"

namespace kzisp {
namespace {

using test::ScriptedHidDevice;

constexpr uint16_t kVid = 0x5E1B;
constexpr uint16_t kPid = 0x0001;
constexpr uint16_t kOtherPid = 0x0002;

// Builds node-style path strings used only as names when attaching simulated devices.
std::string node(int n) {
    return "/dev/hidraw" + std::to_string(n);
}

const std::string kA = node(0);
const std::string kB = node(1);
const std::string kC = node(2);
// The two interfaces of a composite device, as the kernel may number their nodes.
const std::string kMi1 = node(3);
const std::string kMi0 = node(4);

// One simulated interface. Its defaults are accepted by a search for kVid:kPid with payload 8: IDs
// kVid:kPid, feature length 9, version 0x0100. Empty reportIds or an unset descriptor leave the
// device's own.
struct Iface {
    std::string path;
    uint16_t featureLength = 9;
    uint16_t version = 0x0100;
    uint16_t vid = kVid;
    uint16_t pid = kPid;
    std::vector<uint8_t> reportIds{};
    std::optional<std::vector<uint8_t>> descriptor{};  // instead of the vendor one
    HidError openError = HidError::None;
};

// payloadSize defaults to 8, for which the table expects feature reports of 9 bytes.
struct SearchCase {
    const char* name;
    std::vector<Iface> ifaces;
    std::vector<std::string> stored;  // expected paths, in slot order
    uint32_t version;                 // expected last version
    uint32_t payloadSize = 8;
    uint16_t vid = kVid;
    uint16_t pid = kPid;
};

// Versions run from 0x0200 to 0x020B. TenSlotsAtMost expects 0x020B even though only the first ten
// are stored, so the version comes from the last match seen.
std::vector<Iface> twelveMatching() {
    std::vector<Iface> ifaces;
    for (int i = 0; i < 12; ++i) {
        ifaces.push_back({.path = node(10 + i), .version = static_cast<uint16_t>(0x0200 + i)});
    }
    return ifaces;
}

std::vector<std::string> firstTenOfTwelve() {
    std::vector<std::string> paths;
    for (int i = 0; i < 10; ++i) paths.push_back(node(10 + i));
    return paths;
}

// 305 characters in all, to show that a long path is stored without being cut short.
const std::string kLongPath = "/dev/" + std::string(300, 'k');
// A vendor descriptor cut off in the middle of its collection.
const std::vector<uint8_t> kCutDescriptor = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75};

// The version column is the version of the last interface whose IDs matched, whether it was stored
// or refused. OtherIdsIgnoredVersionUntouched expects 0 because no IDs matched in a fresh table.
const SearchCase kSearchCases[] = {
    {"NineExpectedNineAccepted", {{.path = kA, .version = 0x0123}}, {kA}, 0x0123},
    {"NineExpectedSixtyFiveRefusedButVersionKept",
     {{.path = kA, .featureLength = 65, .version = 0x0234}},
     {},
     0x0234},
    {"SixtyFiveExpectedSixtyFiveAccepted", {{.path = kA, .featureLength = 65}}, {kA}, 0x0100, 64},
    {"SixtyFiveExpectedNineRefused", {{.path = kA, .version = 0x0345}}, {}, 0x0345, 64},
    {"OtherIdsIgnoredVersionUntouched",
     {{.path = kA, .version = 0x0999, .pid = kOtherPid},
      {.path = kB, .version = 0x0999, .vid = 0x1234}},
     {},
     0},
    {"FirstFeatureValueReportIdZeroAccepted", {{.path = kA, .reportIds = {0, 2}}}, {kA}, 0x0100},
    {"FirstFeatureValueReportIdTwoRefused", {{.path = kA, .reportIds = {2, 0}}}, {}, 0x0100},
    {"UnreadableDescriptorRefusedButVersionKept",
     {{.path = kA, .version = 0x0456, .descriptor = std::vector<uint8_t>{}}},
     {},
     0x0456},
    {"UnparsableDescriptorRefused", {{.path = kA, .descriptor = kCutDescriptor}}, {}, 0x0100},
    // Mice and keyboards are hidraw nodes like any other: one pass takes every match.
    {"OnePassOverEveryDevice",
     {{.path = kA, .featureLength = 65, .version = 0x0111},
      {.path = kB, .version = 0x0222},
      {.path = kC, .version = 0x0333}},
     {kB, kC},
     0x0333},
    {"CompositeInterfacesInEnumerationOrder",
     {{.path = kMi1, .featureLength = 9}, {.path = kMi0, .featureLength = 9}},
     {kMi1, kMi0},
     0x0100},
    {"LastMatchGivesVersionEvenWhenRefused",
     {{.path = kA, .version = 0x0101},
      {.path = kB, .featureLength = 65, .version = 0x0303},
      {.path = kC, .version = 0x0404, .pid = kOtherPid}},
     {kA},
     0x0303},
    {"RefusedInterfacesLeaveNoGapInOrdinals",
     {{.path = kA}, {.path = kB, .reportIds = {1}}, {.path = kC}},
     {kA, kC},
     0x0100},
    {"BusySkipped",
     {{.path = kA, .version = 0x0111, .openError = HidError::Busy},
      {.path = kB, .version = 0x0222}},
     {kB},
     0x0222},
    // One that cannot be opened is no match either: its version is not taken.
    {"UnopenableSkippedAndNoMatch",
     {{.path = kA, .version = 0x0111},
      {.path = kB, .version = 0x0222, .openError = HidError::PermissionDenied}},
     {kA},
     0x0111},
    {"TenSlotsAtMost", twelveMatching(), firstTenOfTwelve(), 0x020B},
    {"LongPathStoredWhole", {{.path = kLongPath}, {.path = kA}}, {kLongPath, kA}, 0x0100},
};

// Lets gtest print a failing case by its name.
void PrintTo(const SearchCase& c, std::ostream* os) {
    *os << c.name;
}

// True only when every field of the entry is zero or empty, which is what entry() returns past the
// stored count.
bool slotIsEmpty(const HidDeviceEntry& e) {
    const HidDeviceInfo& d = e.device;
    return e.ordinal == 0 && e.serial.empty() && e.featureReportLength == 0 && d.path.empty() &&
           d.portPath.empty() && d.serial.empty() && d.reportDescriptor.empty() &&
           d.vendorId == 0 && d.productId == 0 && d.version == 0;
}

// Checks the two indexes just past the end as well, so entry() must tolerate indexes beyond the
// count. Ordinals must equal slot indexes, so a refused interface leaves no gap.
void expectTable(const HidDeviceTable& table, const std::vector<std::string>& stored) {
    ASSERT_EQ(table.deviceCount(), stored.size());
    ASSERT_EQ(table.devices().size(), stored.size());
    for (std::size_t i = 0; i < stored.size() + 2; ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        const HidDeviceEntry& e = table.entry(i);
        if (i >= stored.size()) {
            EXPECT_TRUE(slotIsEmpty(e));
            continue;
        }
        EXPECT_EQ(&table.devices()[i], &e);
        EXPECT_EQ(e.ordinal, i);
        EXPECT_EQ(e.device.path, stored[i]);
        EXPECT_EQ(e.serial, displaySerial(e.device));
        EXPECT_EQ(e.featureReportLength, table.expectedReportLength());
    }
}

class DeviceSearch : public testing::TestWithParam<SearchCase> {};

TEST_P(DeviceSearch, StoresExactlyTheAcceptedInterfaces) {
    const SearchCase& c = GetParam();
    SimHidBackend backend;
    for (const Iface& i : c.ifaces) {
        auto device = std::make_shared<ScriptedHidDevice>(i.vid, i.pid, i.featureLength, i.version);
        if (!i.reportIds.empty()) device->setFeatureReportIds(i.reportIds);
        if (i.descriptor) device->setReportDescriptor(*i.descriptor);
        // openError is passed through the attach options, so the open itself fails for that path.
        backend.attach(i.path, device, {.openError = i.openError});
    }
    // The window's search: its device list holds ten.
    HidDeviceTable table(&backend, HidDeviceTable::kDeviceListLimit);
    // setReportSize returns the expected feature length: 8 gives 9, and 64 gives 65.
    ASSERT_EQ(table.setReportSize(c.payloadSize), c.payloadSize + 1);

    // search returns true exactly when at least one interface was stored.
    EXPECT_EQ(table.search(c.vid, c.pid), !c.stored.empty());
    expectTable(table, c.stored);
    EXPECT_EQ(table.lastMatchVersion(), c.version);
}

// The window's list stops at ten and says how many it left out; the command line's table
// has no limit: a gang of twelve is twelve.
TEST(DeviceSearchLimit, ALimitedTableCountsWhatItLeftOutAnUnlimitedOneTakesAll) {
    SimHidBackend backend;
    for (const Iface& i : twelveMatching())
        backend.attach(i.path, std::make_shared<ScriptedHidDevice>(i.vid, i.pid, 9, i.version));
    // 12 matches against a limit of 10 leaves 2 out.
    HidDeviceTable window(&backend, HidDeviceTable::kDeviceListLimit);
    ASSERT_TRUE(window.search(kVid, kPid));
    EXPECT_EQ(window.deviceCount(), 10u);
    EXPECT_EQ(window.leftOut(), 2u);

    HidDeviceTable all(&backend);
    ASSERT_TRUE(all.search(kVid, kPid));
    ASSERT_EQ(all.deviceCount(), 12u);
    EXPECT_EQ(all.leftOut(), 0u);
    EXPECT_EQ(all.entry(11).device.path, node(21));

    // With 11 matches left, leftOut drops to 1 on the next search.
    backend.detach(node(10));
    ASSERT_TRUE(window.search(kVid, kPid));
    EXPECT_EQ(window.leftOut(), 1u) << "every search counts afresh";
}

INSTANTIATE_TEST_SUITE_P(Cases, DeviceSearch, testing::ValuesIn(kSearchCases),
                         [](const auto& param) { return std::string(param.param.name); });

// A default-constructed table has no backend, so the search fails while the defaults (length 9,
// version 0) stay.
TEST(DeviceSearchState, FreshTableExpectsNineBytesAndKnowsNoDevice) {
    HidDeviceTable table;
    EXPECT_EQ(table.expectedReportLength(), 9u);
    EXPECT_EQ(table.lastMatchVersion(), 0u);
    EXPECT_FALSE(table.search(kVid, kPid));  // no backend installed
    EXPECT_EQ(table.deviceCount(), 0u);
}

TEST(DeviceSearchState, EverySearchStartsFromAnEmptyTable) {
    SimHidBackend backend;
    // Each of the three uses the default version 0x0100.
    for (const std::string& path : {kA, kB, kC}) {
        backend.attach(path, std::make_shared<ScriptedHidDevice>(kVid, kPid, 9));
    }
    HidDeviceTable table(&backend);
    ASSERT_TRUE(table.search(kVid, kPid));
    expectTable(table, {kA, kB, kC});

    backend.detach(kA);
    backend.detach(kB);
    ASSERT_TRUE(table.search(kVid, kPid));
    expectTable(table, {kC});

    backend.detachAll();
    EXPECT_FALSE(table.search(kVid, kPid));
    expectTable(table, {});
    EXPECT_EQ(table.lastMatchVersion(), 0x0100u);  // a failed search keeps the last match's
}

// The device list's text: the serial string, else the port, which still tells devices
// apart and stays the same when a chip drops into its boot loader.
TEST(DeviceSerial, IsTheSerialStringElseThePort) {
    SimHidBackend backend;
    const struct {
        const char* path;
        const char* serial;
        const char* port;
        const char* shown;
    } cases[] = {
        {"/dev/hidraw0", "KZ0001", "1-2", "KZ0001"},
        {"/dev/hidraw1", "", "1-2.3", "1-2.3"},
    };
    for (const auto& c : cases) {
        auto device = std::make_shared<ScriptedHidDevice>(kVid, kPid, 9);
        device->setSerial(c.serial);
        backend.attach(c.path, device, {.portPath = c.port});
    }
    HidDeviceTable table(&backend);
    EXPECT_TRUE(table.devices().empty());  // before any search
    ASSERT_TRUE(table.search(kVid, kPid));
    ASSERT_EQ(table.devices().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].path);
        const HidDeviceEntry& e = table.devices()[i];
        EXPECT_EQ(e.device.serial, cases[i].serial);
        EXPECT_EQ(e.device.portPath, cases[i].port);
        EXPECT_EQ(e.serial, cases[i].shown);
    }
    EXPECT_TRUE(slotIsEmpty(table.entry(std::size(cases))));
    // An empty HidDeviceInfo has neither a serial nor a port, so it shows as empty text.
    EXPECT_EQ(displaySerial(HidDeviceInfo{}), "");
}

}  // namespace
}  // namespace kzisp
