/*
 * Tests the Linux hidraw backend declared in linux_hidraw.h, over a fake sysfs and /dev tree of
 * five nodes built in a temporary directory. Here enumerate filters by HidInterfaceClass and
 * returns an optional list. Open takes a HidOpenMode, and handles answer getAttributes, getCaps
 * and getFeatureValueReportIds. peekAttributes reads a node's IDs from sysfs alone. The search
 * part drives HidDeviceTable::findHid, which returns 0 or kE_FAIL, and reads deviceVersion.
 */
#include "hid/backends/linux_hidraw.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hid/data/report_descriptors.h"
#include "hid/hid_device_table.h"

namespace kzisp {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Creates missing parent directories, then writes the text in binary mode. The temporary stream is
// closed at the end of the statement.
void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Goes through std::string with a byte range, so zero bytes in a descriptor are written too.
void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    writeFile(path, std::string(bytes.begin(), bytes.end()));
}

// A sysfs and /dev tree in a temp dir, laid out as the kernel does: the class entry links
// to the hidraw directory under the HID device, whose "device" link points back up.
class FakeSysfs {
  public:
    // mkdtemp fills in the XXXXXX of the mutable pattern. dev is made even for a tree with no
    // devices.
    FakeSysfs() {
        std::string pattern = (fs::temp_directory_path() / "kzisp-hidraw-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
        fs::create_directories(dev());
    }
    // The error_code overload keeps the destructor from throwing.
    ~FakeSysfs() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    fs::path sys() const { return root_ / "sys"; }
    fs::path dev() const { return root_ / "dev"; }

    // Only bcdDevice varies, and no bInterfaceNumber is written. The returned path is interface 0,
    // "<port>:1.0", so the USB device is the HID device's grandparent.
    fs::path usbDevice(const std::string& name, const std::string& bcdDevice) {
        const fs::path dir = sys() / "devices/pci0000:00/0000:00:14.0/usb1" / name;
        writeFile(dir / "idVendor", "5e1b\n");
        writeFile(dir / "bcdDevice", bcdDevice + "\n");
        return dir / (name + ":1.0");  // the interface: no idVendor of its own
    }

    // The uevent holds only DRIVER, HID_ID and HID_NAME. The hidraw entry links back to the HID
    // directory, class/hidraw links to the entry, and /dev/hidrawN is an empty regular file.
    // Reusing a hidraw number throws when the class link is created.
    fs::path hidDevice(const fs::path& parent, const std::string& name, const std::string& hidId,
                       const std::vector<uint8_t>& descriptor, int hidraw) {
        const fs::path dir = parent / name;
        writeFile(dir / "uevent", "DRIVER=hid-generic\nHID_ID=" + hidId + "\nHID_NAME=x\n");
        writeBytes(dir / "report_descriptor", descriptor);
        const std::string node = "hidraw" + std::to_string(hidraw);
        const fs::path entry = dir / "hidraw" / node;
        fs::create_directories(entry);
        fs::create_directory_symlink(dir, entry / "device");
        fs::create_directories(sys() / "class/hidraw");
        fs::create_directory_symlink(entry, sys() / "class/hidraw" / node);
        writeFile(dev() / node, "");
        return dir;
    }

    // Handler names become empty directories, and ev and key are written as given.
    static void input(const fs::path& hid, const std::string& name,
                      const std::vector<std::string>& handlers, const std::string& ev,
                      const std::string& key) {
        const fs::path dir = hid / "input" / name;
        for (const std::string& handler : handlers) fs::create_directories(dir / handler);
        writeFile(dir / "capabilities/ev", ev + "\n");
        writeFile(dir / "capabilities/key", key + "\n");
    }

  private:
    fs::path root_;
};

constexpr const char* kFullKeyboardKeys = "ff9f207ac14057ff febeffdfffefffff fffffffffffffffe";
constexpr const char* kMouseButtons = "1f0000 0 0 0 0";
constexpr const char* kMediaKeys = "3 0 0 0 0 0 1 0 0 0 0";  // EV_KEY + EV_REP, no letters

class LinuxHidrawTest : public ::testing::Test {
  protected:
    // The loader is node 0 under USB device 1-2, and node 2 has no USB device above it. Numbering
    // the keyboard 10 makes numeric order differ from string order.
    LinuxHidrawTest() {
        loaderHid = tree.hidDevice(tree.usbDevice("1-2", "0110"), "0003:5E1B:0101.0001",
                                   "0003:00005E1B:00000101", testdata::kVendorFeature8, 0);
        const fs::path mouse = tree.hidDevice(tree.usbDevice("1-3", "7200"), "0003:046D:C077.0002",
                                              "0003:0000046D:0000C077", testdata::kBootMouse, 1);
        FakeSysfs::input(mouse, "input5", {"mouse0", "event3"}, "17", kMouseButtons);
        tree.hidDevice(tree.sys() / "devices/virtual/misc/uhid", "0003:1234:5678.0003",
                       "0003:00001234:00005678", testdata::kVendorFeature64, 2);
        const fs::path media = tree.hidDevice(tree.usbDevice("1-5", "0200"), "0003:AAAA:0001.0005",
                                              "0003:0000AAAA:00000001", testdata::kBootMouse, 3);
        FakeSysfs::input(media, "input9", {"event6"}, "120013", kMediaKeys);
        const fs::path keyboard =
            tree.hidDevice(tree.usbDevice("1-4", "0100"), "0003:04D9:1702.0004",
                           "0003:000004D9:00001702", testdata::kBootKeyboard, 10);
        FakeSysfs::input(keyboard, "input7", {"event4"}, "120013", kFullKeyboardKeys);
        FakeSysfs::input(keyboard, "input8", {"event5"}, "13", kMediaKeys);
        writeFile(tree.sys() / "class/hidraw/hidrawX/uevent", "");  // not a node name
    }

    // The /dev path string of node n.
    std::string node(int n) const { return (tree.dev() / ("hidraw" + std::to_string(n))).string(); }

    // Opens read-write. A failure is recorded without stopping the test, and the handle (null on
    // failure) is returned.
    std::unique_ptr<HidHandle> openNode(const std::string& path) {
        HidOpenResult opened = backend.open(path, HidOpenMode::ReadWrite);
        EXPECT_EQ(opened.error, HidOpenError::None) << path;
        return std::move(opened.handle);
    }

    FakeSysfs tree;
    fs::path loaderHid;
    // Initialized after tree, since members are built in declaration order.
    LinuxHidrawBackend backend{tree.sys(), tree.dev()};
};

TEST_F(LinuxHidrawTest, EnumeratesNodesInNumericOrderByClass) {
    // Hid lists every node in numeric order. Mouse lists only node 1, the one with a mouse0
    // handler. Keyboard lists only node 10.
    EXPECT_THAT(backend.enumerate(HidInterfaceClass::Hid),
                ::testing::Optional(ElementsAre(node(0), node(1), node(2), node(3), node(10))));
    EXPECT_THAT(backend.enumerate(HidInterfaceClass::Mouse),
                ::testing::Optional(ElementsAre(node(1))));
    // The media-key device reports EV_KEY and EV_REP too, but has no letter keys.
    EXPECT_THAT(backend.enumerate(HidInterfaceClass::Keyboard),
                ::testing::Optional(ElementsAre(node(10))));
}

// No class directory gives an empty list. A class/hidraw that is a regular file gives nullopt, so
// "nothing bound" and "cannot list" differ.
TEST_F(LinuxHidrawTest, EnumerationOfAMissingOrBrokenClassDirectory) {
    FakeSysfs empty;
    LinuxHidrawBackend nothingBound(empty.sys(), empty.dev());
    EXPECT_THAT(nothingBound.enumerate(HidInterfaceClass::Hid),
                ::testing::Optional(::testing::IsEmpty()));

    writeFile(empty.sys() / "class/hidraw", "not a directory");
    EXPECT_EQ(nothingBound.enumerate(HidInterfaceClass::Hid), std::nullopt);
}

TEST_F(LinuxHidrawTest, AttributesComeFromUeventAndTheUsbParent) {
    struct Case {
        int node;
        uint16_t vid, pid, version;
    };
    const Case cases[] = {
        {0, 0x5E1B, 0x0101, 0x0110},
        {1, 0x046D, 0xC077, 0x7200},
        {2, 0x1234, 0x5678, 0},  // uhid: no USB device above it
        {10, 0x04D9, 0x1702, 0x0100},
    };
    // Reads IDs and version through an open handle. Version comes from bcdDevice, and is 0 on the
    // virtual bus.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        auto handle = openNode(node(c.node));
        ASSERT_TRUE(handle);
        HidAttributes attributes{};
        ASSERT_TRUE(handle->getAttributes(attributes));
        EXPECT_EQ(attributes.vendorId, c.vid);
        EXPECT_EQ(attributes.productId, c.pid);
        EXPECT_EQ(attributes.versionNumber, c.version);
    }
}

// What a front end reads about a node this user may not open: sysfs only.
TEST_F(LinuxHidrawTest, PeekReadsTheIdsWithoutOpeningTheNode) {
    fs::remove(node(0));  // no open could succeed now
    // Node 0's /dev file is gone, yet the IDs and version are still read.
    const auto peeked = backend.peekAttributes(node(0));
    ASSERT_TRUE(peeked);
    EXPECT_EQ(peeked->vendorId, 0x5E1B);
    EXPECT_EQ(peeked->productId, 0x0101);
    EXPECT_EQ(peeked->versionNumber, 0x0110);
    // Each of these gets nullopt: a number with no node, the stray hidrawX, a path outside the
    // tree, and an empty string.
    for (const std::string& other :
         {node(99), (tree.dev() / "hidrawX").string(), std::string("/dev/null"), std::string()}) {
        EXPECT_EQ(backend.peekAttributes(other), std::nullopt) << other;
    }
}

TEST_F(LinuxHidrawTest, UnreadableHidIdGivesNoAttributes) {
    const char* uevents[] = {
        "DRIVER=hid-generic\nHID_NAME=x\n",      // no HID_ID
        "HID_ID=0003:00005E1B\n",                // two fields
        "HID_ID=0003:00005E1B:00000101:0001\n",  // four fields
        "HID_ID=0003:00005E1B:0000010G\n",       // not hexadecimal
        "HID_ID=0003:00015E1B:00000101\n",       // vendor beyond 16 bits
        "HID_ID=0003::00000101\n",               // empty field
        "XHID_ID=0003:00005E1B:00000101\n",      // another key
        "",
    };
    for (const char* uevent : uevents) {
        SCOPED_TRACE(uevent);
        writeFile(loaderHid / "uevent", uevent);
        auto handle = openNode(node(0));
        ASSERT_TRUE(handle);
        HidAttributes attributes{};
        // A failed call must leave the output untouched, so the preset 0xBEEF is checked
        // afterwards.
        attributes.vendorId = 0xBEEF;
        EXPECT_FALSE(handle->getAttributes(attributes));
        EXPECT_EQ(attributes.vendorId, 0xBEEF);
    }
    // A last line with no newline still parses.
    writeFile(loaderHid / "uevent", "HID_ID=0003:00005E1B:00000101");  // last line, no newline
    HidAttributes attributes{};
    EXPECT_TRUE(openNode(node(0))->getAttributes(attributes));
    EXPECT_EQ(attributes.productId, 0x0101);
}

TEST_F(LinuxHidrawTest, CapsComeFromTheParsedReportDescriptor) {
    struct Case {
        int node;
        uint16_t featureLength;
        std::vector<uint8_t> reportIds;
    };
    // Node 0 gives 9, node 1 (a boot mouse with no feature report) gives 0 and no IDs, and node 2
    // gives 65.
    const Case cases[] = {{0, 9, {0}}, {1, 0, {}}, {2, 65, {0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        auto handle = openNode(node(c.node));
        ASSERT_TRUE(handle);
        HidCaps caps{};
        ASSERT_TRUE(handle->getCaps(caps));
        EXPECT_EQ(caps.featureReportByteLength, c.featureLength);
        std::vector<uint8_t> ids;
        ASSERT_TRUE(handle->getFeatureValueReportIds(ids));
        EXPECT_THAT(ids, ElementsAreArray(c.reportIds));
    }
}

TEST_F(LinuxHidrawTest, ADescriptorThatCannotBeReadOrParsedGivesNoCaps) {
    const std::vector<uint8_t> truncated(testdata::kVendorFeature8.begin(),
                                         testdata::kVendorFeature8.end() - 3);
    // The node still opens with an empty or truncated descriptor, but neither caps nor report IDs
    // come back. The same holds once the file is removed.
    for (const auto& bytes : {std::vector<uint8_t>{}, truncated}) {
        writeBytes(loaderHid / "report_descriptor", bytes);
        HidCaps caps{};
        std::vector<uint8_t> ids;
        auto handle = openNode(node(0));
        EXPECT_FALSE(handle->getCaps(caps));
        EXPECT_FALSE(handle->getFeatureValueReportIds(ids));
    }
    fs::remove(loaderHid / "report_descriptor");
    HidCaps caps{};
    EXPECT_FALSE(openNode(node(0))->getCaps(caps));
}

TEST_F(LinuxHidrawTest, AUdevSymlinkLeadsToTheNodeItNames) {
    // Opening through the link reaches node 0 and reads its product ID.
    fs::create_symlink(node(0), tree.dev() / "kzisp-loader");
    auto handle = openNode((tree.dev() / "kzisp-loader").string());
    ASSERT_TRUE(handle);
    HidAttributes attributes{};
    ASSERT_TRUE(handle->getAttributes(attributes));
    EXPECT_EQ(attributes.productId, 0x0101);
}

// The whole search over the fake tree: the 8-byte loader is found with its USB version,
// the 64-byte one on the virtual bus with version 0.
TEST_F(LinuxHidrawTest, DeviceSearchFindsLoadersThroughThisBackend) {
    HidDeviceTable table(&backend);
    table.setReportSize(8);
    // 0 means found. Only node 0 carries these IDs, and its version comes from bcdDevice.
    ASSERT_EQ(table.findHid(0x5E1B, 0x0101), 0);
    ASSERT_EQ(table.deviceCount(), 1u);
    EXPECT_EQ(table.entry(0).pathText(), node(0));
    EXPECT_EQ(table.deviceVersion(), 0x0110u);

    // Node 2's 65-byte reports fail the default 9-byte check and pass once the size is 64. Its
    // version is then 0.
    EXPECT_EQ(table.findHid(0x1234, 0x5678), kE_FAIL);  // 65-byte reports, 9 expected
    table.setReportSize(64);
    ASSERT_EQ(table.findHid(0x1234, 0x5678), 0);
    EXPECT_EQ(table.entry(0).caps.featureReportByteLength, 65);
    EXPECT_EQ(table.deviceVersion(), 0u);
}

// A node that is not hidraw refuses the feature ioctls; nothing is reported as sent.
TEST_F(LinuxHidrawTest, FeatureReportsFailCleanlyOnANonHidrawNode) {
    auto handle = openNode(node(0));
    ASSERT_TRUE(handle);
    std::vector<uint8_t> report(9, 0xAB);
    // A 9-byte report with report ID byte 0 at the front. Node 0 is a plain file, so each call
    // returns false.
    report[0] = 0;
    EXPECT_FALSE(handle->setFeature(report));
    EXPECT_FALSE(handle->getFeature(report));
    EXPECT_FALSE(handle->setFeature({}));
    std::vector<uint8_t> huge(20000);
    EXPECT_FALSE(handle->getFeature(huge));  // beyond what the ioctl can encode
}

// Counts entries in /proc/self/fd. The iterator's own directory stream is counted alike in both
// calls.
std::size_t openDescriptorCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& fd : fs::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

TEST_F(LinuxHidrawTest, HandlesCloseTheirDescriptor) {
    const std::size_t before = openDescriptorCount();
    // Twenty cycles alternating nodes 0 and 1. A leaked descriptor per handle would raise the
    // count by 20.
    for (int i = 0; i < 20; ++i) {
        auto handle = openNode(node(i % 2));
        HidCaps caps{};
        handle->getCaps(caps);
    }
    EXPECT_EQ(openDescriptorCount(), before);
}

TEST_F(LinuxHidrawTest, OpenErrorsAreMapped) {
    // A missing node is NotFound in both modes. NoAccess still yields a handle for an existing
    // node.
    EXPECT_EQ(backend.open(node(7), HidOpenMode::ReadWrite).error, HidOpenError::NotFound);
    EXPECT_EQ(backend.open(node(7), HidOpenMode::NoAccess).error, HidOpenError::NotFound);
    const HidOpenResult directory = backend.open(tree.sys().string(), HidOpenMode::ReadWrite);
    EXPECT_EQ(directory.handle, nullptr);
    EXPECT_EQ(directory.error, HidOpenError::Other);  // EISDIR
    EXPECT_NE(backend.open(node(0), HidOpenMode::NoAccess).handle, nullptr);

    // Checks HidOpenErrorFromErrno directly. Here EIO maps to Other.
    const std::pair<int, HidOpenError> table[] = {
        {EACCES, HidOpenError::PermissionDenied},
        {EPERM, HidOpenError::PermissionDenied},
        {ENOENT, HidOpenError::NotFound},
        {ENODEV, HidOpenError::NotFound},
        {ENXIO, HidOpenError::NotFound},
        {EBUSY, HidOpenError::Busy},
        {EIO, HidOpenError::Other},
    };
    for (const auto& [error, mapped] : table) EXPECT_EQ(HidOpenErrorFromErrno(error), mapped);
}

TEST_F(LinuxHidrawTest, OpenWithoutPermissionIsPermissionDenied) {
    // Skipped when the effective uid is 0.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root opens files regardless of their mode (ctest runs it as nobody)";
    ::chmod(node(0).c_str(), 0);
    // With mode 0, even a NoAccess open is PermissionDenied.
    EXPECT_EQ(backend.open(node(0), HidOpenMode::ReadWrite).error, HidOpenError::PermissionDenied);
    EXPECT_EQ(backend.open(node(0), HidOpenMode::NoAccess).error, HidOpenError::PermissionDenied);
}

}  // namespace
}  // namespace kzisp
