#include "hid/hid_device_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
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
constexpr HidInterfaceClass kHid = HidInterfaceClass::Hid;
constexpr HidInterfaceClass kMouse = HidInterfaceClass::Mouse;
constexpr HidInterfaceClass kKeyboard = HidInterfaceClass::Keyboard;

// Faults the simulator cannot produce on an attached device: a handle whose attribute
// or value-caps requests fail.
enum class Fault { None, Attributes, ValueCaps };

class FaultyHandle final : public HidHandle {
  public:
    FaultyHandle(std::unique_ptr<HidHandle> inner, Fault fault)
        : inner_(std::move(inner)), fault_(fault) {}

    bool getAttributes(HidAttributes& out) override {
        return fault_ != Fault::Attributes && inner_->getAttributes(out);
    }
    bool getCaps(HidCaps& out) override { return inner_->getCaps(out); }
    bool getFeatureValueReportIds(std::vector<uint8_t>& out) override {
        return fault_ != Fault::ValueCaps && inner_->getFeatureValueReportIds(out);
    }
    bool setFeature(std::span<const uint8_t> report) override { return inner_->setFeature(report); }
    bool getFeature(std::span<uint8_t> report) override { return inner_->getFeature(report); }

  private:
    std::unique_ptr<HidHandle> inner_;
    Fault fault_;
};

class FaultInjectingBackend final : public HidBackend {
  public:
    explicit FaultInjectingBackend(SimHidBackend& sim) : sim_(sim) {}

    void inject(const std::string& path, Fault fault) { faults_[path] = fault; }

    std::optional<std::vector<std::string>> enumerate(HidInterfaceClass cls) override {
        return sim_.enumerate(cls);
    }
    HidOpenResult open(const std::string& path, HidOpenMode mode) override {
        HidOpenResult result = sim_.open(path, mode);
        const auto it = faults_.find(path);
        if (result.handle && it != faults_.end()) {
            result.handle = std::make_unique<FaultyHandle>(std::move(result.handle), it->second);
        }
        return result;
    }

  private:
    SimHidBackend& sim_;
    std::map<std::string, Fault> faults_;
};

std::string hidPath(const std::string& instance, const std::string& interface = "") {
    return "\\\\?\\hid#vid_5e1b&pid_0001" + interface + "#" + instance +
           "#{4d1e55b2-f16f-11cf-88cb-001111000030}";
}

std::string numberedPath(int n) {
    return hidPath("7&2a1b3c4d&0&" + std::to_string(1000 + n));
}

// A path of exactly `length` characters whose serial is "serial".
std::string pathOfLength(std::size_t length) {
    std::string path = "x#y#serial#";
    path.resize(length, 'g');
    return path;
}

struct Iface {
    std::string path;
    uint16_t featureLength = 9;
    uint16_t version = 0x0100;
    uint16_t vid = kVid;
    uint16_t pid = kPid;
    std::vector<uint8_t> reportIds{};
    std::vector<HidInterfaceClass> classes{kHid};
    bool readWrite = true;
    bool openable = true;
    Fault fault = Fault::None;
};

struct SearchCase {
    const char* name;
    std::vector<Iface> ifaces;
    std::vector<std::string> stored;  // expected paths, in slot order
    uint32_t version;                 // expected last version
    uint32_t payloadSize = 8;
    uint16_t vid = kVid;
    uint16_t pid = kPid;
};

std::vector<Iface> twelveMatching() {
    std::vector<Iface> ifaces;
    for (int i = 0; i < 12; ++i) {
        ifaces.push_back({.path = numberedPath(i), .version = static_cast<uint16_t>(0x0200 + i)});
    }
    return ifaces;
}

std::vector<std::string> firstTenOfTwelve() {
    std::vector<std::string> paths;
    for (int i = 0; i < 10; ++i) paths.push_back(numberedPath(i));
    return paths;
}

const std::string kA = hidPath("7&aaaa&0&0000");
const std::string kB = hidPath("7&bbbb&0&0000");
const std::string kC = hidPath("7&cccc&0&0000");
const std::string kMi0 = hidPath("8&1111&0&0000", "&mi_00");
const std::string kMi1 = hidPath("8&2222&0&0001", "&mi_01");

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
    {"FirstValueCapReportIdZeroAccepted", {{.path = kA, .reportIds = {0, 2}}}, {kA}, 0x0100},
    {"FirstValueCapReportIdTwoRefused", {{.path = kA, .reportIds = {2, 0}}}, {}, 0x0100},
    {"ValueCapsNotFetchableRefused",
     {{.path = kA, .reportIds = {0}, .fault = Fault::ValueCaps}},
     {},
     0x0100},
    {"UnreadableAttributesMatchNothingEvenZeroIds",
     {{.path = kA, .fault = Fault::Attributes}},
     {},
     0,
     8,
     0,
     0},
    {"MouseOnlyFoundInSecondPass",
     {{.path = kA, .featureLength = 65, .version = 0x0111, .classes = {kHid, kMouse}},
      {.path = kB, .version = 0x0222, .classes = {kMouse}},
      {.path = kC, .version = 0x0333, .classes = {kKeyboard}}},
     {kB},
     0x0222},
    {"KeyboardOnlyFoundInThirdPass",
     {{.path = kA, .version = 0x0333, .classes = {kKeyboard}}},
     {kA},
     0x0333},
    {"StopsAfterFirstSuccessfulPass",
     {{.path = kA, .version = 0x0111}, {.path = kB, .version = 0x0222, .classes = {kMouse}}},
     {kA},
     0x0111},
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
    {"ReadWriteRefusedOpenedWithoutAccess", {{.path = kA, .readWrite = false}}, {kA}, 0x0100},
    {"UnopenableSkipped",
     {{.path = kA, .version = 0x0111, .openable = false}, {.path = kB, .version = 0x0222}},
     {kB},
     0x0222},
    {"TenSlotsAtMost", twelveMatching(), firstTenOfTwelve(), 0x020B},
    {"PathOf255Stored", {{.path = pathOfLength(255)}}, {pathOfLength(255)}, 0x0100},
    {"PathOf256SkippedWithoutTakingASlot",
     {{.path = pathOfLength(256)}, {.path = pathOfLength(300)}, {.path = kA}},
     {kA},
     0x0100},
};

void PrintTo(const SearchCase& c, std::ostream* os) {
    *os << c.name;
}

bool slotIsEmpty(const HidDeviceEntry& e) {
    const auto zero = [](char c) { return c == '\0'; };
    return e.ordinal == 0 && std::all_of(e.path.begin(), e.path.end(), zero) &&
           std::all_of(e.serial.begin(), e.serial.end(), zero) &&
           e.caps.featureReportByteLength == 0 && e.caps.numberFeatureValueCaps == 0 &&
           e.attributes.vendorId == 0 && e.attributes.productId == 0 &&
           e.attributes.versionNumber == 0;
}

void expectTable(const HidDeviceTable& table, const std::vector<std::string>& stored) {
    ASSERT_EQ(table.deviceCount(), stored.size());
    for (std::size_t i = 0; i < HidDeviceTable::kSlotCount; ++i) {
        SCOPED_TRACE("slot " + std::to_string(i));
        const HidDeviceEntry& e = table.entry(i);
        if (i >= stored.size()) {
            EXPECT_TRUE(slotIsEmpty(e));
            continue;
        }
        EXPECT_EQ(e.ordinal, i);
        EXPECT_EQ(e.pathText(), stored[i]);
        EXPECT_EQ(e.serialText(), SerialFromPath(stored[i]));
        EXPECT_EQ(e.caps.featureReportByteLength, table.expectedReportLength());
    }
}

class DeviceSearch : public testing::TestWithParam<SearchCase> {};

TEST_P(DeviceSearch, StoresExactlyTheAcceptedInterfaces) {
    const SearchCase& c = GetParam();
    SimHidBackend sim;
    FaultInjectingBackend backend(sim);
    for (const Iface& i : c.ifaces) {
        auto device = std::make_shared<ScriptedHidDevice>(i.vid, i.pid, i.featureLength, i.version);
        if (!i.reportIds.empty()) device->setFeatureReportIds(i.reportIds);
        sim.attach(i.path, device,
                   {.classes = i.classes, .readWriteAllowed = i.readWrite, .openable = i.openable});
        backend.inject(i.path, i.fault);
    }
    HidDeviceTable table(&backend);
    ASSERT_EQ(table.setReportSize(c.payloadSize), c.payloadSize + 1);

    EXPECT_EQ(table.findHid(c.vid, c.pid), c.stored.empty() ? kE_FAIL : 0);
    expectTable(table, c.stored);
    EXPECT_EQ(table.deviceVersion(), c.version);
}

INSTANTIATE_TEST_SUITE_P(Cases, DeviceSearch, testing::ValuesIn(kSearchCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(DeviceSearchState, FreshTableExpectsNineBytesAndKnowsNoDevice) {
    HidDeviceTable table;
    EXPECT_EQ(table.expectedReportLength(), 9u);
    EXPECT_EQ(table.deviceVersion(), 0u);
    EXPECT_EQ(table.findHid(kVid, kPid), kE_FAIL);  // no backend installed
    EXPECT_EQ(table.deviceCount(), 0u);
}

TEST(DeviceSearchState, EverySearchStartsFromAnEmptyTable) {
    SimHidBackend backend;
    for (const std::string& path : {kA, kB, kC}) {
        backend.attach(path, std::make_shared<ScriptedHidDevice>(kVid, kPid, 9));
    }
    HidDeviceTable table(&backend);
    ASSERT_EQ(table.findHid(kVid, kPid), 0);
    expectTable(table, {kA, kB, kC});

    backend.detach(kA);
    backend.detach(kB);
    ASSERT_EQ(table.findHid(kVid, kPid), 0);
    expectTable(table, {kC});

    backend.detachAll();
    EXPECT_EQ(table.findHid(kVid, kPid), kE_FAIL);
    expectTable(table, {});
    EXPECT_EQ(table.deviceVersion(), 0x0100u);  // a failed search keeps the last match's
}

TEST(SerialFromPath, TakesTheTextBetweenSecondAndThirdHash) {
    const std::pair<std::string, std::string> cases[] = {
        {"\\\\?\\hid#vid_1234&pid_5678#7&2a1b3c4d&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}",
         "7&2a1b3c4d&0&0000"},
        {"", ""},
        {"no-hash-at-all", "no-hash-at-all"},
        {"one#hash", "hash"},
        {"two#hash#es", "es"},
        {"a#b#c#d#e", "c"},
        {"a##", ""},
        {"###", ""},
        {"trailing#", ""},
    };
    for (const auto& [path, serial] : cases) EXPECT_EQ(SerialFromPath(path), serial) << path;
}

TEST(DeviceSerial, CopiesOnlyEntriesBelowTheCount) {
    SimHidBackend backend;
    backend.attach(kA, std::make_shared<ScriptedHidDevice>(kVid, kPid, 9));
    backend.attach(kB, std::make_shared<ScriptedHidDevice>(kVid, kPid, 9));
    HidDeviceTable table(&backend);
    std::array<char, 256> dest;
    dest.fill('x');
    EXPECT_FALSE(table.deviceSerial(dest, 0));  // before any search
    ASSERT_EQ(table.findHid(kVid, kPid), 0);

    for (const uint32_t index : {2u, 9u, 10u, 0xFFFFFFFFu}) {
        EXPECT_FALSE(table.deviceSerial(dest, index)) << index;
        EXPECT_TRUE(std::all_of(dest.begin(), dest.end(), [](char c) { return c == 'x'; }));
    }
    ASSERT_TRUE(table.deviceSerial(dest, 1));
    EXPECT_STREQ(dest.data(), "7&bbbb&0&0000");
    // The whole field is copied, so nothing of the old contents survives past the NUL.
    EXPECT_TRUE(std::all_of(dest.begin() + 13, dest.end(), [](char c) { return c == '\0'; }));
}

}  // namespace
}  // namespace kzisp
