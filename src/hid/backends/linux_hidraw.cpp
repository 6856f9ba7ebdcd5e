/*
 * Lists, describes and opens hidraw nodes on Linux through sysfs and /dev. enumerate() reads the
 * hidraw class directory, keeps the nodes of the requested interface class, judged from the input
 * devices under each node, sorts them by number and returns their paths under devRoot_.
 * peekAttributes() reads the IDs from the uevent without opening the node, and the version from
 * the bcdDevice of the USB device above it. open() pairs the file descriptor with the node's sysfs
 * class entry. HidrawHandle answers attributes from sysfs, caps and feature report IDs from a
 * report descriptor parsed once and cached, and feature reports through the hidraw ioctls.
 */
#include "hid/backends/linux_hidraw.h"

#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <sstream>
#include <utility>

#include "hid/report_descriptor.h"

namespace kzisp {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kHidrawPrefix = "hidraw";
// The feature ioctls encode the length in the request's 14-bit size field.
constexpr std::size_t kMaxIoctlLength = _IOC_SIZEMASK;
constexpr std::size_t kMaxSysfsFile = HID_MAX_DESCRIPTOR_SIZE;
// Bit 1 of the ev bitmap is EV_KEY, the input event type for keys and buttons.
constexpr uint64_t kEvKeyBit = 1ull << 1;
// Bit 0 (KEY_RESERVED) is left out; a device with only a few buttons lacks most of these codes and
// does not pass.
constexpr uint64_t kFullKeyboardKeys = 0xFFFFFFFEull;  // key codes 1..31

// Any errno not listed here maps to HidOpenError::Other.
constexpr std::pair<int, HidOpenError> kOpenErrors[] = {
    {EACCES, HidOpenError::PermissionDenied}, {EPERM, HidOpenError::PermissionDenied},
    {ENOENT, HidOpenError::NotFound},         {ENODEV, HidOpenError::NotFound},
    {ENXIO, HidOpenError::NotFound},          {EBUSY, HidOpenError::Busy},
};

// Reads a small sysfs attribute; nothing when it is missing or larger than any we read.
std::optional<std::string> readSmallFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // One byte more than the limit, so a read that fills the whole buffer proves the file is too
    // large.
    std::string text(kMaxSysfsFile + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // Reaching end of file sets failbit but not badbit, so a short file is accepted; only a read
    // error or an overlong file is rejected.
    if (in.bad() || static_cast<std::size_t>(in.gcount()) > kMaxSysfsFile) return std::nullopt;
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

// A whole hexadecimal field; surrounding white space (the newline of sysfs) is allowed.
std::optional<uint64_t> parseHex(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\n");
    if (first == std::string_view::npos) return std::nullopt;
    // " 1a2b\n" is trimmed to "1a2b", which parses to 0x1a2b.
    text = text.substr(first, text.find_last_not_of(" \t\n") - first + 1);
    uint64_t value = 0;
    // No "0x" prefix is accepted: "0x1a" stops at 'x' and is rejected; a value above 64 bits fails
    // with out of range.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The lowest word of a sysfs bitmap ("120013" or "... 0 fffffffffffffffe").
std::optional<uint64_t> lowestBitmapWord(const fs::path& file) {
    const auto text = readSmallFile(file);
    if (!text) return std::nullopt;
    std::istringstream words(*text);
    std::string word;
    std::string last;
    while (words >> word) last = word;
    return parseHex(last);
}

// Names in a directory; nothing when it cannot be read (to the end).
std::optional<std::vector<std::string>> listDirectory(const fs::path& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; it != end; it.increment(ec)) {
        // An error at any entry discards the whole listing; a missing directory fails already in
        // the constructor.
        if (ec) break;
        names.push_back(it->path().filename().string());
    }
    if (ec) return std::nullopt;
    return names;
}

// A missing or unreadable directory reads as having no entries.
std::vector<std::string> entryNames(const fs::path& dir) {
    return listDirectory(dir).value_or(std::vector<std::string>{});
}

std::optional<unsigned> hidrawNumber(std::string_view name) {
    // "hidraw3" gives 3; "hidraw", "hidraw3x" and "hidraw-1" give nothing, as unsigned from_chars
    // takes no sign.
    if (!name.starts_with(kHidrawPrefix) || name.size() == kHidrawPrefix.size()) return {};
    unsigned number = 0;
    const char* first = name.data() + kHidrawPrefix.size();
    const char* last = name.data() + name.size();
    const auto [end, ec] = std::from_chars(first, last, number);
    if (ec != std::errc{} || end != last) return std::nullopt;
    return number;
}

bool isKeyboardInput(const fs::path& input) {
    const auto ev = lowestBitmapWord(input / "capabilities" / "ev");
    const auto keys = lowestBitmapWord(input / "capabilities" / "key");
    // Both bitmaps must be readable; EV_KEY alone is also set on mice with buttons, so every key
    // code from 1 to 31 is required as well.
    return ev && keys && (*ev & kEvKeyBit) != 0 && (*keys & kFullKeyboardKeys) == kFullKeyboardKeys;
}

bool isMouseInput(const fs::path& input) {
    const auto names = entryNames(input);
    return std::any_of(names.begin(), names.end(), [](const std::string& name) {
        // A mouse handler entry such as "mouse0" under the input device; the length check makes a
        // bare "mouse" not count.
        return name.size() > 5 && name.starts_with("mouse");
    });
}

std::optional<std::string_view> ueventValue(std::string_view uevent, std::string_view key) {
    while (!uevent.empty()) {
        const std::size_t eol = uevent.find('\n');
        const std::string_view line = uevent.substr(0, eol);
        // The '=' must follow the key directly, so looking up "HID_ID" skips a line "HID_IDX=...";
        // the first matching line wins, and a last line without a newline is still checked.
        if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == '=') {
            return line.substr(key.size() + 1);
        }
        if (eol == std::string_view::npos) break;
        uevent.remove_prefix(eol + 1);
    }
    return std::nullopt;
}

// "HID_ID=0003:00005E1B:00000101" (bus, vendor, product) of the HID device's uevent.
bool parseHidId(std::string_view uevent, HidAttributes& out) {
    auto value = ueventValue(uevent, "HID_ID");
    if (!value) return false;
    std::optional<uint64_t> fields[3];
    for (auto& field : fields) {
        const std::size_t colon = value->find(':');
        field = parseHex(value->substr(0, colon));
        // Each field ends at the next colon; the last one has none and takes the rest, leaving
        // value empty.
        value->remove_prefix(colon == std::string_view::npos ? value->size() : colon + 1);
    }
    // Exactly three fields: "0003:00005E1B:00000101" gives vendor 0x5E1B and product 0x101, while
    // a fourth field leaves value non-empty and fails.
    if (!fields[0] || !fields[1] || !fields[2] || !value->empty()) return false;
    // Vendor and product must fit in 16 bits; the bus field is only required to parse.
    if (*fields[1] > 0xFFFF || *fields[2] > 0xFFFF) return false;
    out.vendorId = static_cast<uint16_t>(*fields[1]);
    out.productId = static_cast<uint16_t>(*fields[2]);
    return true;
}

bool isWithin(const fs::path& dir, const fs::path& root) {
    // Compared by path component, so "/sys2/x" is not within "/sys" even though the strings share
    // a prefix.
    return std::mismatch(root.begin(), root.end(), dir.begin(), dir.end()).first == root.end();
}

// bcdDevice of the first USB device above the HID device; 0 for a virtual device.
uint16_t usbVersionAbove(const fs::path& hidDevice, const fs::path& sysRoot) {
    std::error_code ec;
    const fs::path root = fs::canonical(sysRoot, ec);
    if (ec) return 0;
    // canonical resolves the device link to its real place in the device tree, whose parents are
    // the USB interface and device.
    fs::path dir = fs::canonical(hidDevice, ec);
    if (ec) return 0;
    // Never past the sysfs root: a link that leads elsewhere gives no version.
    for (; dir != root && isWithin(dir, root); dir = dir.parent_path()) {
        if (!fs::exists(dir / "idVendor", ec) || !fs::exists(dir / "bcdDevice", ec)) continue;
        const auto text = readSmallFile(dir / "bcdDevice");
        const auto value = text ? parseHex(*text) : std::nullopt;
        // An unreadable or oversized bcdDevice gives 0 instead of continuing the search upward.
        return value && *value <= 0xFFFF ? static_cast<uint16_t>(*value) : 0;
    }
    return 0;
}

// Owns one descriptor and closes it when destroyed; copying is deleted, so it is closed only once.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

  private:
    int fd_;
};

class HidrawHandle final : public HidHandle {
  public:
    // sysEntry_ is the class entry of the node as resolved when it was opened.
    HidrawHandle(int fd, fs::path sysEntry, fs::path sysRoot)
        : fd_(fd), sysEntry_(std::move(sysEntry)), sysRoot_(std::move(sysRoot)) {}

    // The uevent is read anew on every call; out is changed only on success.
    bool getAttributes(HidAttributes& out) override {
        const auto uevent = readSmallFile(sysEntry_ / "device" / "uevent");
        HidAttributes attributes{};
        if (!uevent || !parseHidId(*uevent, attributes)) return false;
        attributes.versionNumber = usbVersionAbove(sysEntry_ / "device", sysRoot_);
        out = attributes;
        return true;
    }

    bool getCaps(HidCaps& out) override {
        const ReportDescriptorResult& parsed = descriptor();
        // A failed parse is cached as well, so later calls fail without reading the descriptor
        // again.
        if (parsed.ok()) out = parsed.summary->caps;
        return parsed.ok();
    }

    bool getFeatureValueReportIds(std::vector<uint8_t>& out) override {
        const ReportDescriptorResult& parsed = descriptor();
        if (parsed.ok()) out = parsed.summary->featureValueReportIds;
        return parsed.ok();
    }

    bool setFeature(std::span<const uint8_t> report) override {
        if (report.empty() || report.size() > kMaxIoctlLength) return false;
        // The ioctl takes a writable buffer even for a set; hand it a copy.
        std::vector<uint8_t> buffer(report.begin(), report.end());
        const int sent = ::ioctl(fd_.get(), HIDIOCSFEATURE(buffer.size()), buffer.data());
        // A report that went out short counts as a failure, like an ioctl error.
        return sent >= 0 && static_cast<std::size_t>(sent) == buffer.size();
    }

    bool getFeature(std::span<uint8_t> report) override {
        if (report.empty() || report.size() > kMaxIoctlLength) return false;
        const int received = ::ioctl(fd_.get(), HIDIOCGFEATURE(report.size()), report.data());
        // A reply of zero bytes counts as a failure, not as an empty report.
        if (received <= 0) return false;
        // A short reply must not leave stale bytes that look like device data.
        const auto n = std::min(static_cast<std::size_t>(received), report.size());
        std::fill(report.begin() + static_cast<std::ptrdiff_t>(n), report.end(), uint8_t{0});
        return true;
    }

  private:
    const ReportDescriptorResult& descriptor() {
        // Parsed at most once per handle, on the first request for caps or feature report IDs.
        if (!parsed_) parsed_ = ParseReportDescriptor(readDescriptor());
        return *parsed_;
    }

    // The ioctl is authoritative: it describes the very device behind this descriptor,
    // even if the hidrawN name has since been given to another. sysfs serves only when
    // the node does not understand the request (not a hidraw node).
    std::vector<uint8_t> readDescriptor() const {
        int size = 0;
        if (::ioctl(fd_.get(), HIDIOCGRDESCSIZE, &size) < 0) {
            // ENOTTY and EINVAL mean the descriptor does not know the ioctl; any other error gives
            // an empty descriptor rather than the sysfs copy.
            if (errno != ENOTTY && errno != EINVAL) return {};
            const auto text = readSmallFile(sysEntry_ / "device" / "report_descriptor");
            return text ? std::vector<uint8_t>(text->begin(), text->end()) : std::vector<uint8_t>{};
        }
        // Checked against the kernel limit before the fixed-size raw.value buffer is filled.
        if (size <= 0 || size > HID_MAX_DESCRIPTOR_SIZE) return {};
        hidraw_report_descriptor raw{};
        raw.size = static_cast<uint32_t>(size);
        if (::ioctl(fd_.get(), HIDIOCGRDESC, &raw) < 0) return {};
        return std::vector<uint8_t>(raw.value, raw.value + raw.size);
    }

    Fd fd_;
    fs::path sysEntry_;
    fs::path sysRoot_;
    // Empty until descriptor() is first called; after that it holds the result, success or
    // failure.
    std::optional<ReportDescriptorResult> parsed_;
};

}  // namespace

HidOpenError HidOpenErrorFromErrno(int error) {
    for (const auto& [code, mapped] : kOpenErrors) {
        if (code == error) return mapped;
    }
    return HidOpenError::Other;
}

LinuxHidrawBackend::LinuxHidrawBackend(fs::path sysRoot, fs::path devRoot)
    : sysRoot_(std::move(sysRoot)), devRoot_(std::move(devRoot)) {}

// nullopt means the class directory exists but could not be listed; an absent directory gives an
// empty list.
std::optional<std::vector<std::string>> LinuxHidrawBackend::enumerate(HidInterfaceClass cls) {
    const fs::path classDir = sysRoot_ / "class" / "hidraw";
    std::error_code ec;
    // No hidraw class at all means no HID device has been bound yet: an empty set.
    if (!fs::exists(classDir, ec) && !ec) return std::vector<std::string>{};
    const auto names = listDirectory(classDir);
    if (!names) return std::nullopt;

    std::vector<std::pair<unsigned, std::string>> nodes;
    for (const std::string& name : *names) {
        const auto number = hidrawNumber(name);
        if (number && inClass(classDir / name, cls)) nodes.emplace_back(*number, name);
    }
    // Sorted by number, so hidraw10 comes after hidraw9, where a string sort would put it before
    // hidraw2.
    std::sort(nodes.begin(), nodes.end());
    std::vector<std::string> paths;
    for (const auto& node : nodes) paths.push_back((devRoot_ / node.second).string());
    return paths;
}

// A node is a mouse or a keyboard when any of its inputN devices passes the test; a node without
// input devices is in neither class.
bool LinuxHidrawBackend::inClass(const fs::path& hidrawEntry, HidInterfaceClass cls) const {
    if (cls == HidInterfaceClass::Hid) return true;
    const fs::path inputs = hidrawEntry / "device" / "input";
    // Every class other than Hid and Mouse gets the keyboard test.
    const auto test = cls == HidInterfaceClass::Mouse ? isMouseInput : isKeyboardInput;
    for (const std::string& name : entryNames(inputs)) {
        if (name.starts_with("input") && test(inputs / name)) return true;
    }
    return false;
}

// A udev symlink (/dev/my-loader -> hidraw3) is followed to the node it names.
fs::path LinuxHidrawBackend::sysEntryFor(const std::string& devicePath) const {
    std::error_code ec;
    fs::path node = fs::canonical(devicePath, ec);
    // A path that cannot be resolved is used as given, so only its last component counts:
    // "/dev/hidraw3" gives sysRoot_/class/hidraw/hidraw3.
    if (ec) node = devicePath;
    return sysRoot_ / "class" / "hidraw" / node.filename();
}

std::optional<HidAttributes> LinuxHidrawBackend::peekAttributes(const std::string& path) {
    const fs::path entry = sysEntryFor(path);
    // A path that resolves to a name other than hidrawN gives no attributes.
    if (!hidrawNumber(entry.filename().string())) return std::nullopt;
    const auto uevent = readSmallFile(entry / "device" / "uevent");
    HidAttributes attributes{};
    if (!uevent || !parseHidId(*uevent, attributes)) return std::nullopt;
    attributes.versionNumber = usbVersionAbove(entry / "device", sysRoot_);
    return attributes;
}

HidOpenResult LinuxHidrawBackend::open(const std::string& path, HidOpenMode mode) {
    const int flags = (mode == HidOpenMode::ReadWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC;
    const int fd = ::open(path.c_str(), flags);
    // errno is read at once, before anything else can change it.
    if (fd < 0) return {nullptr, HidOpenErrorFromErrno(errno)};
    // The sysfs entry is fixed here, so the handle keeps describing the node it resolved at open
    // time.
    return {std::make_unique<HidrawHandle>(fd, sysEntryFor(path), sysRoot_), HidOpenError::None};
}

}  // namespace kzisp
