/*
 * Tests the Linux hidraw backend against a fake sysfs and /dev tree that is built in a temporary
 * directory. FakeSysfs writes USB device, interface, HID device and input directories, with the
 * files and symlinks the backend reads. Before each test, the LinuxHidrawTest fixture builds five
 * hidraw nodes and points a LinuxHidrawBackend at the tree's sys and dev roots. The tests check
 * enumeration order and contents, and how uevent and parent attributes fill HidDeviceInfo. They
 * also run HidDeviceTable searches through the backend and check how open and feature-report
 * failures map to HidError and errno. Each test gets its own tree, which the FakeSysfs destructor
 * deletes.
 */
#include "hid/backends/hid_backend_linux.h"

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
#include "hid/report_descriptor.h"

namespace kzisp {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Creates missing parent directories first, so a caller can write a deep path such as
// capabilities/ev in one call. The ofstream is a temporary, so it is flushed and closed at the end
// of the statement, and the file is complete before the next line runs.
void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Goes through std::string with an explicit range, so descriptor bytes that are zero are written
// whole rather than ending the text.
void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    writeFile(path, std::string(bytes.begin(), bytes.end()));
}

// A sysfs and /dev tree in a temp dir, laid out as the kernel does: the class entry links
// to the hidraw directory under the HID device, whose "device" link points back up.
class FakeSysfs {
  public:
    // mkdtemp rewrites the XXXXXX in place, which is why the pattern is a mutable string. The dev
    // directory is made here so that a tree with no devices, as in the missing-class-directory
    // test, still has one.
    FakeSysfs() {
        std::string pattern = (fs::temp_directory_path() / "kzisp-hidraw-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
        fs::create_directories(dev());
    }
    // The error_code overload keeps cleanup in a destructor from throwing.
    ~FakeSysfs() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    fs::path sys() const { return root_ / "sys"; }
    fs::path dev() const { return root_ / "dev"; }

    // The USB device at port `name` ("1-2") and its interface `interface`, which the HID
    // device goes under; the interface has no idVendor of its own.
    fs::path usbDevice(const std::string& name, const std::string& bcdDevice, int interface = 0) {
        // idVendor is always "5e1b"; only bcdDevice varies. The interface directory is named
        // "<port>:1.<interface>". For example, "1-2.3" with interface 1 gives "1-2.3:1.1" with
        // bInterfaceNumber "01". The interface path is returned, so a HID device made under it has
        // the USB device two levels up.
        const fs::path dir = sys() / "devices/pci0000:00/0000:00:14.0/usb1" / name;
        writeFile(dir / "idVendor", "5e1b\n");
        writeFile(dir / "bcdDevice", bcdDevice + "\n");
        const fs::path iface = dir / (name + ":1." + std::to_string(interface));
        writeFile(iface / "bInterfaceNumber", "0" + std::to_string(interface) + "\n");
        return iface;
    }

    // The uevent carries HID_ID, HID_PHYS and HID_UNIQ, with empty values when none are given.
    // Under hidraw/hidrawN, a "device" symlink points back to the HID directory, and
    // class/hidraw/hidrawN links to that hidraw directory. /dev/hidrawN is an empty regular file,
    // so opening it succeeds but hidraw ioctls do not. Each hidraw number can be used once per
    // tree, because create_directory_symlink throws when the class link already exists.
    fs::path hidDevice(const fs::path& parent, const std::string& name, const std::string& hidId,
                       const std::vector<uint8_t>& descriptor, int hidraw,
                       const std::string& uniq = "", const std::string& phys = "") {
        const fs::path dir = parent / name;
        writeFile(dir / "uevent", "DRIVER=hid-generic\nHID_ID=" + hidId +
                                      "\nHID_NAME=x\nHID_PHYS=" + phys + "\nHID_UNIQ=" + uniq +
                                      "\n");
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

    static void input(const fs::path& hid, const std::string& name,
                      const std::vector<std::string>& handlers, const std::string& ev,
                      const std::string& key) {
        // Handler names become empty directories next to the capabilities files; ev and key are
        // written exactly as given, with a trailing newline.
        const fs::path dir = hid / "input" / name;
        for (const std::string& handler : handlers) fs::create_directories(dir / handler);
        writeFile(dir / "capabilities/ev", ev + "\n");
        writeFile(dir / "capabilities/key", key + "\n");
    }

  private:
    // The unique temporary directory; sys(), dev() and every path built here lie under it.
    fs::path root_;
};

// Capability strings handed unchanged to input() for the key file of the keyboard, mouse and
// media-key devices.
constexpr const char* kFullKeyboardKeys = "ff9f207ac14057ff febeffdfffefffff fffffffffffffffe";
constexpr const char* kMouseButtons = "1f0000 0 0 0 0";
constexpr const char* kMediaKeys = "3 0 0 0 0 0 1 0 0 0 0";  // EV_KEY + EV_REP, no letters

class LinuxHidrawTest : public ::testing::Test {
  protected:
    // Node 0 is the loader: it sits under interface 1 of USB device 1-2.3, with serial KZ0001 and
    // a phys string. Node 2 sits under devices/virtual/misc/uhid, with no USB device above it.
    // Node 10 is numbered so that numeric order (3 before 10) differs from string order, where
    // "hidraw10" sorts before "hidraw2".
    LinuxHidrawTest() {
        loaderHid = tree.hidDevice(tree.usbDevice("1-2.3", "0110", 1), "0003:5E1B:0101.0001",
                                   "0003:00005E1B:00000101", testdata::kVendorFeature8, 0, "KZ0001",
                                   "usb-0000:00:14.0-2.3/input1");
        const fs::path mouse = tree.hidDevice(tree.usbDevice("1-3", "7200"), "0003:046D:C077.0002",
                                              "0003:0000046D:0000C077", testdata::kBootMouse, 1);
        FakeSysfs::input(mouse, "input5", {"mouse0", "event3"}, "17", kMouseButtons);
        tree.hidDevice(tree.sys() / "devices/virtual/misc/uhid", "0003:1234:5678.0003",
                       "0003:00001234:00005678", testdata::kVendorFeature64, 2, "kzisp-sim-0",
                       "kzisp-uhid-bridge");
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

    // The /dev path string of node n, in the form the backend reports as HidDeviceInfo::path.
    std::string node(int n) const { return (tree.dev() / ("hidraw" + std::to_string(n))).string(); }

    // Any open error is recorded as a non-fatal failure, but the handle is still returned (null on
    // failure), so callers assert on it themselves.
    std::unique_ptr<HidHandle> openNode(const std::string& path) {
        HidOpenResult opened = backend.open(path);
        EXPECT_EQ(opened.error, HidError::None) << path;
        return std::move(opened.handle);
    }

    FakeSysfs tree;
    fs::path loaderHid;
    // Declared after tree. Members initialize in declaration order, so the tree exists before its
    // sys() and dev() paths are passed in.
    LinuxHidrawBackend backend{tree.sys(), tree.dev()};
};

// Keeps enumeration order so that ElementsAre can check it.
std::vector<std::string> paths(const std::vector<HidDeviceInfo>& devices) {
    std::vector<std::string> out;
    for (const HidDeviceInfo& d : devices) out.push_back(d.path);
    return out;
}

// The pointer refers into devices and is valid only while that vector lives. With a temporary
// vector, as in the descriptor test, that lasts until the end of the full expression.
const HidDeviceInfo* findNode(const std::vector<HidDeviceInfo>& devices, const std::string& path) {
    for (const HidDeviceInfo& d : devices) {
        if (d.path == path) return &d;
    }
    return nullptr;
}

// Mice and keyboards are listed like any other HID device; "hidrawX" is no node.
TEST_F(LinuxHidrawTest, EnumeratesNodesInNumericOrder) {
    // Node 10 comes last, and hidrawX, which has no number, is not listed at all.
    EXPECT_THAT(paths(backend.enumerate()),
                ElementsAre(node(0), node(1), node(2), node(3), node(10)));
}

// A tree whose class/hidraw does not exist yields an empty list. So does a tree where class/hidraw
// is a regular file.
TEST_F(LinuxHidrawTest, EnumerationOfAMissingOrBrokenClassDirectory) {
    FakeSysfs empty;
    LinuxHidrawBackend nothingBound(empty.sys(), empty.dev());
    EXPECT_THAT(nothingBound.enumerate(), ::testing::IsEmpty());

    writeFile(empty.sys() / "class/hidraw", "not a directory");
    EXPECT_THAT(nothingBound.enumerate(), ::testing::IsEmpty());
}

TEST_F(LinuxHidrawTest, DescriptionComesFromUeventAndTheUsbParents) {
    struct Case {
        int node;
        uint16_t vid, pid, version;
        int interfaceNumber;
        std::string port, serial;
    };
    // Version comes from bcdDevice of the USB device above the interface ("0110" gives 0x0110),
    // interfaceNumber from bInterfaceNumber, and port from the USB device's directory name. Node 2
    // has no USB ancestor, so its version is 0 and its interface is -1.
    const Case cases[] = {
        {0, 0x5E1B, 0x0101, 0x0110, 1, "1-2.3", "KZ0001"},
        {1, 0x046D, 0xC077, 0x7200, 0, "1-3", ""},
        // uhid: no USB device above it; its creator's physical path stands for the port.
        {2, 0x1234, 0x5678, 0, -1, "kzisp-uhid-bridge", "kzisp-sim-0"},
        {10, 0x04D9, 0x1702, 0x0100, 0, "1-4", ""},
    };
    const std::vector<HidDeviceInfo> devices = backend.enumerate();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        const HidDeviceInfo* d = findNode(devices, node(c.node));
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->vendorId, c.vid);
        EXPECT_EQ(d->productId, c.pid);
        EXPECT_EQ(d->version, c.version);
        EXPECT_EQ(d->interfaceNumber, c.interfaceNumber);
        EXPECT_EQ(d->portPath, c.port);
        EXPECT_EQ(d->serial, c.serial);
    }
    // sysfsPath is compared with the canonical form of the HID directory, with every symlink in
    // the temporary path resolved.
    EXPECT_EQ(findNode(devices, node(0))->sysfsPath, fs::canonical(loaderHid).string());
}

// What a front end learns about a node this user may not open: sysfs only.
TEST_F(LinuxHidrawTest, EnumerationOpensNoNode) {
    fs::remove(node(0));  // no open could succeed now
    // IDs, version and descriptor are all still filled in with the /dev file gone, so all of them
    // come from sysfs.
    const std::vector<HidDeviceInfo> devices = backend.enumerate();
    const HidDeviceInfo* d = findNode(devices, node(0));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->vendorId, 0x5E1B);
    EXPECT_EQ(d->productId, 0x0101);
    EXPECT_EQ(d->version, 0x0110);
    EXPECT_EQ(d->reportDescriptor, testdata::kVendorFeature8);
}

// Zeroed IDs would match a search for 0000:0000, so such a node is left out.
TEST_F(LinuxHidrawTest, ANodeWhoseIdsCannotBeReadIsLeftOut) {
    // With each malformed uevent, node 0 drops out while the other four stay listed, and search(0,
    // 0) finds nothing, so no zero-ID entry appears.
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
    HidDeviceTable table(&backend);
    for (const char* uevent : uevents) {
        SCOPED_TRACE(uevent);
        writeFile(loaderHid / "uevent", uevent);
        EXPECT_THAT(paths(backend.enumerate()), ElementsAre(node(1), node(2), node(3), node(10)));
        EXPECT_FALSE(table.search(0, 0));
    }
    // A HID_ID on a last line with no newline still parses. With no HID_UNIQ line, the serial is
    // empty.
    writeFile(loaderHid / "uevent", "HID_ID=0003:00005E1B:00000101");  // last line, no newline
    const std::vector<HidDeviceInfo> devices = backend.enumerate();
    ASSERT_NE(findNode(devices, node(0)), nullptr);
    EXPECT_EQ(findNode(devices, node(0))->productId, 0x0101);
    EXPECT_EQ(findNode(devices, node(0))->serial, "");
}

TEST_F(LinuxHidrawTest, TheReportDescriptorComesFromSysfs) {
    struct Case {
        int node;
        const std::vector<uint8_t>& descriptor;
        uint16_t featureLength;
        std::vector<uint8_t> reportIds;
    };
    // Feature lengths 9 and 65 are one more than the 8 and 64 payload sizes used in the search
    // tests. The boot mouse has no feature report, so it gets 0 and no IDs.
    const Case cases[] = {{0, testdata::kVendorFeature8, 9, {0}},
                          {1, testdata::kBootMouse, 0, {}},
                          {2, testdata::kVendorFeature64, 65, {0}}};
    const std::vector<HidDeviceInfo> devices = backend.enumerate();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        const HidDeviceInfo* d = findNode(devices, node(c.node));
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->reportDescriptor, c.descriptor);
        const ReportDescriptorResult parsed = parseReportDescriptor(d->reportDescriptor);
        ASSERT_TRUE(parsed.ok()) << parsed.error;
        EXPECT_EQ(parsed.summary->featureReportLength(), c.featureLength);
        EXPECT_THAT(parsed.summary->featureValueReportIds, ElementsAreArray(c.reportIds));
    }
}

// The node is listed, but the search cannot judge its reports and leaves it; its IDs
// matched, so its version counts.
TEST_F(LinuxHidrawTest, ADescriptorThatCannotBeReadOrParsedKeepsTheDeviceFromTheSearch) {
    // Cuts off the last three bytes of the descriptor.
    const std::vector<uint8_t> truncated(testdata::kVendorFeature8.begin(),
                                         testdata::kVendorFeature8.end() - 3);
    HidDeviceTable table(&backend);
    table.setReportSize(8);
    // Empty and truncated descriptors are kept as read, yet the search refuses node 0. Its IDs
    // matched, so lastMatchVersion still becomes 0x0110.
    for (const auto& bytes : {std::vector<uint8_t>{}, truncated}) {
        writeBytes(loaderHid / "report_descriptor", bytes);
        EXPECT_EQ(findNode(backend.enumerate(), node(0))->reportDescriptor, bytes);
        EXPECT_FALSE(table.search(0x5E1B, 0x0101));
        EXPECT_EQ(table.lastMatchVersion(), 0x0110u);
    }
    // With report_descriptor gone, the node is still listed, with an empty descriptor.
    fs::remove(loaderHid / "report_descriptor");
    EXPECT_TRUE(findNode(backend.enumerate(), node(0))->reportDescriptor.empty());
    EXPECT_FALSE(table.search(0x5E1B, 0x0101));
}

TEST_F(LinuxHidrawTest, AUdevSymlinkOpensTheNodeItNames) {
    // The link is followed when the node is opened. Once its target is removed, opening the link
    // reports NotFound.
    fs::create_symlink(node(0), tree.dev() / "kzisp-loader");
    EXPECT_NE(openNode((tree.dev() / "kzisp-loader").string()), nullptr);
    fs::remove(node(0));
    EXPECT_EQ(backend.open((tree.dev() / "kzisp-loader").string()).error, HidError::NotFound);
}

// The whole search over the fake tree: the 8-byte loader is found with its USB version,
// the 64-byte one on the virtual bus with version 0.
TEST_F(LinuxHidrawTest, DeviceSearchFindsLoadersThroughThisBackend) {
    HidDeviceTable table(&backend);
    table.setReportSize(8);
    // Only node 0 carries 5E1B:0101; its serial comes from HID_UNIQ.
    ASSERT_TRUE(table.search(0x5E1B, 0x0101));
    ASSERT_EQ(table.deviceCount(), 1u);
    EXPECT_EQ(table.entry(0).device.path, node(0));
    EXPECT_EQ(table.entry(0).serial, "KZ0001");
    EXPECT_EQ(table.lastMatchVersion(), 0x0110u);

    // Node 2's descriptor gives 65-byte feature reports, so it matches only after
    // setReportSize(64). With no USB parent, its version is 0.
    EXPECT_FALSE(table.search(0x1234, 0x5678));  // 65-byte reports, 9 expected
    table.setReportSize(64);
    ASSERT_TRUE(table.search(0x1234, 0x5678));
    EXPECT_EQ(table.entry(0).featureReportLength, 65);
    EXPECT_EQ(table.lastMatchVersion(), 0u);
}

// A node that is not hidraw refuses the feature ioctls; nothing is reported as sent, and
// the failure carries the system's errno (ENOTTY: no such ioctl on a plain file).
TEST_F(LinuxHidrawTest, FeatureReportsFailCleanlyOnANonHidrawNode) {
    auto handle = openNode(node(0));
    ASSERT_TRUE(handle);
    // A 9-byte report with report ID byte 0 at the front.
    std::vector<uint8_t> report(9, 0xAB);
    report[0] = 0;
    const HidStatus sent = handle->setFeature(report);
    EXPECT_FALSE(sent.ok());
    EXPECT_EQ(sent.systemError, ENOTTY);
    EXPECT_EQ(handle->getFeature(report).systemError, ENOTTY);
    // An empty buffer fails with EINVAL, not with the ENOTTY of a real ioctl attempt.
    EXPECT_EQ(handle->setFeature({}).systemError, EINVAL);
    std::vector<uint8_t> huge(20000);
    EXPECT_EQ(handle->getFeature(huge).systemError, EINVAL);  // beyond what the ioctl encodes
}

// Counts entries in /proc/self/fd. The directory stream that the iterator itself holds is counted
// in both calls, so it cancels out in a comparison.
std::size_t openDescriptorCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& fd : fs::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

TEST_F(LinuxHidrawTest, HandlesCloseTheirDescriptor) {
    const std::size_t before = openDescriptorCount();
    // Twenty open, use and destroy cycles, alternating nodes 0 and 1. One leaked descriptor per
    // handle would leave the count 20 higher.
    for (int i = 0; i < 20; ++i) {
        auto handle = openNode(node(i % 2));
        std::vector<uint8_t> report(9);
        handle->getFeature(report);
    }
    EXPECT_EQ(openDescriptorCount(), before);
}

TEST_F(LinuxHidrawTest, OpenErrorsAreMapped) {
    // Node 7 was never created, so the open fails with ENOENT.
    const HidOpenResult missing = backend.open(node(7));
    EXPECT_EQ(missing.error, HidError::NotFound);
    EXPECT_EQ(missing.systemError, ENOENT);
    const HidOpenResult directory = backend.open(tree.sys().string());
    EXPECT_EQ(directory.handle, nullptr);
    EXPECT_EQ(directory.error, HidError::Other);  // EISDIR
    EXPECT_NE(backend.open(node(0)).handle, nullptr);

    // Checks hidErrorFromErrno directly, apart from any file. ESHUTDOWN counts as NotFound, and
    // EIO as Refused.
    const std::pair<int, HidError> table[] = {
        {EACCES, HidError::PermissionDenied},
        {EPERM, HidError::PermissionDenied},
        {ENOENT, HidError::NotFound},
        {ENODEV, HidError::NotFound},
        {ENXIO, HidError::NotFound},
        {EBUSY, HidError::Busy},
        {ESHUTDOWN, HidError::NotFound},
        {EPIPE, HidError::Refused},  // a stall
        {EIO, HidError::Refused},
        {EISDIR, HidError::Other},
    };
    for (const auto& [error, mapped] : table) EXPECT_EQ(hidErrorFromErrno(error), mapped);
}

TEST_F(LinuxHidrawTest, OpenWithoutPermissionIsPermissionDenied) {
    // Skipped when the effective uid is 0.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root opens files regardless of their mode (ctest runs it as nobody)";
    ::chmod(node(0).c_str(), 0);
    EXPECT_EQ(backend.open(node(0)).error, HidError::PermissionDenied);
    // Read-only is no way round it: feature reports need a node opened for writing.
    ::chmod(node(0).c_str(), 0444);
    EXPECT_EQ(backend.open(node(0)).error, HidError::PermissionDenied);
}

}  // namespace
}  // namespace kzisp
