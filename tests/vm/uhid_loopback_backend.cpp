/*
 * Stands in for the kernel between the host's device search and a UhidBridge. deliver inspects
 * every record the bridge emits and records whether a device exists and what its Create2 carried;
 * enumerate and open answer from that state. Handles count opens so the bridge sees Open on the
 * first and Close on the last. Each feature request becomes a kernel-style record whose reply is
 * matched by id. settle lets a test decide when the quiet time is over.
 */
#include "uhid_loopback_backend.h"

#include <algorithm>

namespace kzisp::vm {

namespace {

// The one node path; open refuses any other.
const std::string kNode = "/dev/hidraw0";

// Its lifetime brackets one host open, through hostOpened and hostClosed.
class LoopbackHandle final : public HidHandle {
  public:
    explicit LoopbackHandle(UhidLoopbackBackend& backend) : backend_(backend) {
        backend_.hostOpened();
    }
    ~LoopbackHandle() override { backend_.hostClosed(); }

    HidStatus setFeature(std::span<const uint8_t> report) override {
        // The first byte is the report number that the request record needs.
        if (report.empty()) return hidFailure(HidError::Other);
        // id_ rises per request, starting at 1, so answer can pick this request's reply out of the
        // bridge's records.
        const auto reply = answer(makeKernelEvent(UhidType::SetReport, ++id_, report[0], report));
        if (!reply) return silence();
        return reply->error == 0 ? HidStatus{} : hidFailure(HidError::Refused);
    }

    HidStatus getFeature(std::span<uint8_t> report) override {
        if (report.empty()) return hidFailure(HidError::Other);
        const auto reply = answer(makeKernelEvent(UhidType::GetReport, ++id_, report[0]));
        if (!reply) return silence();
        if (reply->error != 0 || reply->data.empty()) return hidFailure(HidError::Refused);
        // A read gets at most what the host asked for: a 65-byte reply into a 9-byte buffer copies
        // 9, and a shorter reply leaves the rest zeroed.
        const std::size_t n = std::min(reply->data.size(), report.size());
        std::copy_n(reply->data.begin(), n, report.begin());
        std::fill(report.begin() + static_cast<std::ptrdiff_t>(n), report.end(), uint8_t{0});
        return {};
    }

  private:
    // No reply: the device is gone (the kernel says ENODEV), or it stayed silent.
    HidStatus silence() const {
        // Refused while the device still exists but gave no matching reply; NotFound once it was
        // destroyed.
        return backend_.present() ? hidFailure(HidError::Refused) : hidFailure(HidError::NotFound);
    }

    // The reply with our request's id; nothing when the device is gone or stays silent.
    std::optional<UhidIncoming> answer(const UhidEvent& request) {
        if (!backend_.present()) return std::nullopt;
        // The bridge may follow the reply with a Destroy (an unplug); exchange has already
        // delivered it, yet the reply is still returned.
        for (const UhidEvent& event : backend_.exchange(request)) {
            auto in = parseUhidEvent(event);
            if (in && in->id == id_ &&
                (in->type == UhidType::SetReportReply || in->type == UhidType::GetReportReply))
                return in;
        }
        return std::nullopt;
    }

    UhidLoopbackBackend& backend_;
    uint32_t id_ = 0;
};

}  // namespace

UhidLoopbackBackend::UhidLoopbackBackend(UhidBridge& bridge) : bridge_(bridge) {
    // Delivering the Create2 makes the device present from construction on.
    deliver({bridge_.plugIn()});
}

// What sysfs shows for the kernel's device: no USB device above it, so no bcdDevice or
// interface number, and the creator's physical path for a port.
std::vector<HidDeviceInfo> UhidLoopbackBackend::enumerate() {
    if (!present_) return {};
    HidDeviceInfo info;
    info.path = kNode;
    // The bridge's phys serves as the port path.
    info.portPath = created_.identity.phys;
    info.vendorId = created_.identity.vendor;
    info.productId = created_.identity.product;
    info.serial = created_.identity.uniq;
    info.reportDescriptor = created_.descriptor;
    return {info};
}

HidOpenResult UhidLoopbackBackend::open(const std::string& path) {
    if (path != kNode || !present_) return {nullptr, HidError::NotFound};
    return {std::make_unique<LoopbackHandle>(*this), HidError::None};
}

void UhidLoopbackBackend::settle() {
    deliver(bridge_.reidentify());
}

void UhidLoopbackBackend::hostOpened() {
    // Only the first of nested opens sends Open.
    if (opens_++ == 0) deliver(bridge_.onEvent(makeKernelEvent(UhidType::Open)));
}

void UhidLoopbackBackend::hostClosed() {
    // Only the last close sends Close, and not after a destroy, when the bridge would ignore it
    // anyway.
    if (--opens_ == 0 && present_) deliver(bridge_.onEvent(makeKernelEvent(UhidType::Close)));
}

std::vector<UhidEvent> UhidLoopbackBackend::exchange(const UhidEvent& request) {
    std::vector<UhidEvent> events = bridge_.onEvent(request);
    deliver(events);
    return events;
}

void UhidLoopbackBackend::deliver(const std::vector<UhidEvent>& events) {
    for (const UhidEvent& event : events) {
        // Create2 is tried first; parseUhidEvent would return a Create2 record with only its type.
        if (const auto created = parseCreate2(event)) {
            created_ = *created;
            present_ = true;
        } else if (const auto in = parseUhidEvent(event); in && in->type == UhidType::Destroy) {
            present_ = false;
        }
    }
}

}  // namespace kzisp::vm
