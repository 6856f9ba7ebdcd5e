#include "hid/backends/hid_backend_linux.h"

#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <optional>
#include <utility>

#include "hid/backends/system_hid_backend.h"

namespace kzisp {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kHidrawPrefix = "hidraw";
// The feature ioctls encode the length in the request's 14-bit size field.
constexpr std::size_t kMaxIoctlLength = _IOC_SIZEMASK;
constexpr std::size_t kMaxSysfsFile = HID_MAX_DESCRIPTOR_SIZE;
constexpr std::pair<int, HidError> kErrors[] = {
    {EACCES, HidError::PermissionDenied},
    {EPERM, HidError::PermissionDenied},
    {ENOENT, HidError::NotFound},
    {ENODEV, HidError::NotFound},
    {ENXIO, HidError::NotFound},
    {ESHUTDOWN, HidError::NotFound},
    {EBUSY, HidError::Busy},
    {EPIPE, HidError::Refused},
    {EIO, HidError::Refused},
    {EPROTO, HidError::Refused},
    {ETIMEDOUT, HidError::Refused},
};

HidStatus failureOfErrno(int error) {
    return hidFailure(hidErrorFromErrno(error), error);
}

// Reads a small sysfs attribute; nothing when it is missing or larger than any we read.
std::optional<std::string> readSmallFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text(kMaxSysfsFile + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.bad() || static_cast<std::size_t>(in.gcount()) > kMaxSysfsFile) return std::nullopt;
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

// A whole hexadecimal field; surrounding white space (the newline of sysfs) is allowed.
std::optional<uint64_t> parseHex(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\n");
    if (first == std::string_view::npos) return std::nullopt;
    text = text.substr(first, text.find_last_not_of(" \t\n") - first + 1);
    uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Names in a directory; nothing when it cannot be read (to the end).
std::optional<std::vector<std::string>> listDirectory(const fs::path& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; it != end; it.increment(ec)) {
        if (ec) break;
        names.push_back(it->path().filename().string());
    }
    if (ec) return std::nullopt;
    return names;
}

std::optional<unsigned> hidrawNumber(std::string_view name) {
    if (!name.starts_with(kHidrawPrefix) || name.size() == kHidrawPrefix.size()) return {};
    unsigned number = 0;
    const char* first = name.data() + kHidrawPrefix.size();
    const char* last = name.data() + name.size();
    const auto [end, ec] = std::from_chars(first, last, number);
    if (ec != std::errc{} || end != last) return std::nullopt;
    return number;
}

std::optional<std::string_view> ueventValue(std::string_view uevent, std::string_view key) {
    while (!uevent.empty()) {
        const std::size_t eol = uevent.find('\n');
        const std::string_view line = uevent.substr(0, eol);
        if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == '=') {
            return line.substr(key.size() + 1);
        }
        if (eol == std::string_view::npos) break;
        uevent.remove_prefix(eol + 1);
    }
    return std::nullopt;
}

// "HID_ID=0003:00005E1B:00000101" (bus, vendor, product) of the HID device's uevent.
bool parseHidId(std::string_view uevent, HidDeviceInfo& out) {
    auto value = ueventValue(uevent, "HID_ID");
    if (!value) return false;
    std::optional<uint64_t> fields[3];
    for (auto& field : fields) {
        const std::size_t colon = value->find(':');
        field = parseHex(value->substr(0, colon));
        value->remove_prefix(colon == std::string_view::npos ? value->size() : colon + 1);
    }
    if (!fields[0] || !fields[1] || !fields[2] || !value->empty()) return false;
    if (*fields[1] > 0xFFFF || *fields[2] > 0xFFFF) return false;
    out.vendorId = static_cast<uint16_t>(*fields[1]);
    out.productId = static_cast<uint16_t>(*fields[2]);
    return true;
}

bool isWithin(const fs::path& dir, const fs::path& root) {
    return std::mismatch(root.begin(), root.end(), dir.begin(), dir.end()).first == root.end();
}

std::optional<uint16_t> hexAttribute(const fs::path& file) {
    const auto text = readSmallFile(file);
    const auto value = text ? parseHex(*text) : std::nullopt;
    if (!value || *value > 0xFFFF) return std::nullopt;
    return static_cast<uint16_t>(*value);
}

// The USB interface and device above the HID device: the interface number, and the
// device's bcdDevice and its name in sysfs, which is its port path ("1-2.3"). A device on
// another bus (uhid, Bluetooth) keeps what the kernel's HID layer gave it.
void readUsbParents(const fs::path& hidDevice, const fs::path& sysRoot, HidDeviceInfo& info) {
    std::error_code ec;
    const fs::path root = fs::canonical(sysRoot, ec);
    if (ec) return;
    // Never past the sysfs root: a link that leads elsewhere gives nothing.
    for (fs::path dir = hidDevice; dir != root && isWithin(dir, root); dir = dir.parent_path()) {
        if (info.interfaceNumber < 0) {
            if (const auto number = hexAttribute(dir / "bInterfaceNumber"))
                info.interfaceNumber = *number;
        }
        if (!fs::exists(dir / "idVendor", ec) || !fs::exists(dir / "bcdDevice", ec)) continue;
        info.version = hexAttribute(dir / "bcdDevice").value_or(0);
        info.portPath = dir.filename().string();
        return;
    }
}

// A hidraw class entry as the search sees it; nothing when its IDs cannot be read, as
// zeroed IDs would match a search for 0000:0000.
std::optional<HidDeviceInfo> describeNode(const fs::path& classEntry, const fs::path& sysRoot) {
    std::error_code ec;
    const fs::path hidDevice = fs::canonical(classEntry / "device", ec);
    if (ec) return std::nullopt;
    const auto uevent = readSmallFile(hidDevice / "uevent");
    HidDeviceInfo info;
    if (!uevent || !parseHidId(*uevent, info)) return std::nullopt;
    info.sysfsPath = hidDevice.string();
    info.serial = std::string(ueventValue(*uevent, "HID_UNIQ").value_or(""));
    info.portPath = std::string(ueventValue(*uevent, "HID_PHYS").value_or(""));
    readUsbParents(hidDevice, sysRoot, info);
    if (const auto descriptor = readSmallFile(hidDevice / "report_descriptor")) {
        info.reportDescriptor.assign(descriptor->begin(), descriptor->end());
    }
    return info;
}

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
    explicit HidrawHandle(int fd) : fd_(fd) {}

    HidStatus setFeature(std::span<const uint8_t> report) override {
        if (report.empty() || report.size() > kMaxIoctlLength) return failureOfErrno(EINVAL);
        // The ioctl takes a writable buffer even for a set; hand it a copy.
        std::vector<uint8_t> buffer(report.begin(), report.end());
        const int sent = ::ioctl(fd_.get(), HIDIOCSFEATURE(buffer.size()), buffer.data());
        if (sent < 0) return failureOfErrno(errno);
        // A report that went out short is one the device did not get whole.
        if (static_cast<std::size_t>(sent) != buffer.size()) return hidFailure(HidError::Refused);
        return {};
    }

    HidStatus getFeature(std::span<uint8_t> report) override {
        if (report.empty() || report.size() > kMaxIoctlLength) return failureOfErrno(EINVAL);
        const int received = ::ioctl(fd_.get(), HIDIOCGFEATURE(report.size()), report.data());
        if (received < 0) return failureOfErrno(errno);
        if (received == 0) return hidFailure(HidError::Refused);
        // A short reply must not leave stale bytes that look like device data.
        const auto n = std::min(static_cast<std::size_t>(received), report.size());
        std::fill(report.begin() + static_cast<std::ptrdiff_t>(n), report.end(), uint8_t{0});
        return {};
    }

  private:
    Fd fd_;
};

}  // namespace

HidError hidErrorFromErrno(int error) {
    for (const auto& [code, mapped] : kErrors) {
        if (code == error) return mapped;
    }
    return HidError::Other;
}

LinuxHidrawBackend::LinuxHidrawBackend(fs::path sysRoot, fs::path devRoot)
    : sysRoot_(std::move(sysRoot)), devRoot_(std::move(devRoot)) {}

std::vector<HidDeviceInfo> LinuxHidrawBackend::enumerate() {
    const fs::path classDir = sysRoot_ / "class" / "hidraw";
    std::vector<std::pair<unsigned, std::string>> nodes;
    // No hidraw class at all means no HID device has been bound yet.
    for (const std::string& name : listDirectory(classDir).value_or(std::vector<std::string>{})) {
        if (const auto number = hidrawNumber(name)) nodes.emplace_back(*number, name);
    }
    std::sort(nodes.begin(), nodes.end());
    std::vector<HidDeviceInfo> devices;
    for (const auto& [number, name] : nodes) {
        auto info = describeNode(classDir / name, sysRoot_);
        if (!info) continue;
        info->path = (devRoot_ / name).string();
        devices.push_back(std::move(*info));
    }
    return devices;
}

HidOpenResult LinuxHidrawBackend::open(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        return {nullptr, hidErrorFromErrno(error), error};
    }
    return {std::make_unique<HidrawHandle>(fd), HidError::None, 0};
}

std::unique_ptr<HidBackend> makeSystemHidBackend() {
    return std::make_unique<LinuxHidrawBackend>();
}

}  // namespace kzisp
