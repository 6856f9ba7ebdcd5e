/*
 * Lists and opens HID-class interfaces on Windows. enumerate() asks SetupAPI for the present
 * interfaces of the HID class GUID and turns each into a device path with interfacePath.
 * describe() then opens that path with zero access and reads the attributes, the serial string and
 * the preparsed capabilities, which descriptorFromCaps turns into a report descriptor. Entries
 * that fail to open or to describe are dropped, and the list is sorted by path. open() reopens a
 * path for reading and writing and wraps it in WindowsHidHandle, whose feature calls map
 * GetLastError through errorOf; Handle owns each HANDLE and closes it.
 */
#include <windows.h>
// After windows.h: SetupAPI and the HID API build on its types. mingw-w64's hidsdi.h
// declares C functions without saying so.
extern "C" {
#include <hidsdi.h>
}
#include <setupapi.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "files/path_text.h"
#include "hid/backends/hid_backend_windows.h"
#include "hid/backends/system_hid_backend.h"
#include "hid/caps_descriptor.h"

namespace kzisp {

namespace {

// Every read on this handle is a HID class request; no byte of the device's data is read.
class Handle {
  public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    // Only a valid handle is closed, so wrapping the INVALID_HANDLE_VALUE of a failed CreateFileW
    // needs no check by the caller.
    ~Handle() {
        if (valid()) CloseHandle(handle_);
    }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }

  private:
    HANDLE handle_;
};

// Goes through pathFromUtf8 so a UTF-8 path becomes the wide string that CreateFileW takes.
std::wstring wideOf(const std::string& utf8) {
    return pathFromUtf8(utf8).wstring();
}

std::string utf8OfWide(const wchar_t* text) {
    return utf8Of(std::filesystem::path(std::wstring(text)));
}

// "...&mi_02#..." in an interface path names interface 2 of a composite device.
int interfaceNumberOf(const std::string& path) {
    // Lowercases ASCII letters only, so "&MI_02" and "&mi_02" match alike; other bytes of UTF-8
    // text are left as they are.
    std::string lower = path;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    const std::size_t at = lower.find("&mi_");
    // at + 4 is the first of the two hex digits, so at + 6 must not pass the end of the string.
    if (at == std::string::npos || at + 6 > lower.size()) return -1;
    try {
        // stoi stops at the first non-hex character: "&mi_0a#" gives 10, "&mi_2#" gives 2, and
        // "&mi_zz" throws, which gives -1.
        return std::stoi(lower.substr(at + 4, 2), nullptr, 16);
    } catch (...) {
        return -1;
    }
}

HidReportCaps capsOf(HANDLE device) {
    HidReportCaps caps;
    PHIDP_PREPARSED_DATA preparsed = nullptr;
    // Without preparsed data the default caps are returned and nothing needs freeing.
    if (!HidD_GetPreparsedData(device, &preparsed)) return caps;
    HIDP_CAPS top{};
    if (HidP_GetCaps(preparsed, &top) == HIDP_STATUS_SUCCESS) {
        caps.usagePage = top.UsagePage;
        caps.usage = top.Usage;
        caps.inputReportLength = top.InputReportByteLength;
        caps.outputReportLength = top.OutputReportByteLength;
        caps.featureReportLength = top.FeatureReportByteLength;
        // count goes in as the buffer's size and comes back as the number of entries
        // HidP_GetValueCaps wrote.
        USHORT count = top.NumberFeatureValueCaps;
        if (count > 0) {
            std::vector<HIDP_VALUE_CAPS> values(count);
            if (HidP_GetValueCaps(HidP_Feature, values.data(), &count, preparsed) ==
                HIDP_STATUS_SUCCESS) {
                for (USHORT i = 0; i < count && i < values.size(); ++i)
                    caps.featureValueReportIds.push_back(values[i].ReportID);
            }
        }
    }
    // Reached on every path once HidD_GetPreparsedData has succeeded, so the preparsed data is
    // freed exactly once.
    HidD_FreePreparsedData(preparsed);
    return caps;
}

// What the HID API tells without the right to read or write: zero access is enough.
std::optional<HidDeviceInfo> describe(const std::wstring& devicePath) {
    // The sharing flags let this open coexist with other handles to the same interface.
    const Handle device(CreateFileW(devicePath.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr));
    if (!device.valid()) return std::nullopt;
    HIDD_ATTRIBUTES attributes{};
    attributes.Size = sizeof attributes;
    // A handle that is not a HID device fails here, and the entry is left out of the list.
    if (!HidD_GetAttributes(device.get(), &attributes)) return std::nullopt;
    HidDeviceInfo info;
    info.path = utf8OfWide(devicePath.c_str());
    info.vendorId = attributes.VendorID;
    info.productId = attributes.ProductID;
    info.version = attributes.VersionNumber;
    info.interfaceNumber = interfaceNumberOf(info.path);
    // The serial string is at most 126 UTF-16 characters plus the terminator.
    wchar_t serial[128] = {};
    // The size is in bytes: 256 minus 2 is 254, so the last wchar_t stays zero and the string is
    // terminated even when the serial fills the buffer.
    if (HidD_GetSerialNumberString(device.get(), serial, sizeof serial - sizeof serial[0]))
        info.serial = utf8OfWide(serial);
    info.reportDescriptor = descriptorFromCaps(capsOf(device.get()));
    return info;
}

std::wstring interfacePath(HDEVINFO set, SP_DEVICE_INTERFACE_DATA& entry) {
    DWORD size = 0;
    // The first call has no buffer and only reports the size it needs; its failure is expected.
    SetupDiGetDeviceInterfaceDetailW(set, &entry, nullptr, 0, &size, nullptr);
    if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) return {};
    std::vector<uint8_t> buffer(size);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
    // cbSize must be the fixed structure's size, not the buffer's; DevicePath is the
    // variable-length tail of the buffer.
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    if (!SetupDiGetDeviceInterfaceDetailW(set, &entry, detail, size, nullptr, nullptr)) return {};
    return detail->DevicePath;
}

HidError errorOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_DEVICE_NOT_CONNECTED:
        case ERROR_BAD_COMMAND:  // what a request on the handle of an unplugged device gets
            return HidError::NotFound;
        case ERROR_GEN_FAILURE:  // a stall
        case ERROR_CRC:
        case ERROR_SEM_TIMEOUT:
            return HidError::Refused;
        case ERROR_ACCESS_DENIED:
            return HidError::PermissionDenied;
        case ERROR_SHARING_VIOLATION:
        case ERROR_BUSY:
            return HidError::Busy;
        default:
            return HidError::Other;
    }
}

class WindowsHidHandle final : public HidHandle {
  public:
    explicit WindowsHidHandle(HANDLE handle) : handle_(handle) {}

    HidStatus setFeature(std::span<const uint8_t> report) override {
        if (report.empty() || report.size() > kMaxReportLength)
            return hidFailure(HidError::Other, ERROR_INVALID_PARAMETER);
        // HidD_SetFeature takes a writable buffer; hand it a copy.
        std::vector<uint8_t> buffer(report.begin(), report.end());
        if (HidD_SetFeature(handle_.get(), buffer.data(), static_cast<ULONG>(buffer.size())))
            return {};
        return lastFailure();
    }

    HidStatus getFeature(std::span<uint8_t> report) override {
        if (report.empty() || report.size() > kMaxReportLength)
            return hidFailure(HidError::Other, ERROR_INVALID_PARAMETER);
        if (HidD_GetFeature(handle_.get(), report.data(), static_cast<ULONG>(report.size())))
            return {};
        return lastFailure();
    }

  private:
    // GetLastError must be read right after the failing HID call, before any other call can
    // overwrite it.
    static HidStatus lastFailure() {
        const DWORD error = GetLastError();
        return hidFailure(errorOf(error), static_cast<int>(error));
    }

    static constexpr std::size_t kMaxReportLength = 4096;
    Handle handle_;
};

}  // namespace

std::vector<HidDeviceInfo> WindowsHidBackend::enumerate() {
    GUID hidClass{};
    HidD_GetHidGuid(&hidClass);
    const HDEVINFO set =
        SetupDiGetClassDevsW(&hidClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    std::vector<HidDeviceInfo> devices;
    // When SetupAPI cannot build the set, the result is an empty list rather than an error.
    if (set == INVALID_HANDLE_VALUE) return devices;
    SP_DEVICE_INTERFACE_DATA entry{};
    entry.cbSize = sizeof entry;
    // The loop ends when SetupDiEnumDeviceInterfaces returns false at the end of the set; entry is
    // reused for each index.
    for (DWORD i = 0; SetupDiEnumDeviceInterfaces(set, nullptr, &hidClass, i, &entry); ++i) {
        const std::wstring path = interfacePath(set, entry);
        if (path.empty()) continue;
        if (auto info = describe(path)) devices.push_back(std::move(*info));
    }
    // The paths are already copied into devices, so the set can be destroyed before sorting.
    SetupDiDestroyDeviceInfoList(set);
    // SetupAPI's order follows installation; the list is sorted by path to stay stable.
    std::sort(devices.begin(), devices.end(),
              [](const HidDeviceInfo& a, const HidDeviceInfo& b) { return a.path < b.path; });
    return devices;
}

HidOpenResult WindowsHidBackend::open(const std::string& path) {
    const HANDLE handle =
        CreateFileW(wideOf(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return {nullptr, errorOf(error), static_cast<int>(error)};
    }
    return {std::make_unique<WindowsHidHandle>(handle), HidError::None, 0};
}

std::unique_ptr<HidBackend> makeSystemHidBackend() {
    return std::make_unique<WindowsHidBackend>();
}

}  // namespace kzisp
