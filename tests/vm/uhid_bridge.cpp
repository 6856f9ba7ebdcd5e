/*
 * Feeds the records the kernel sends through /dev/uhid into the simulated boot loader and returns
 * the records to write back. It tracks the kernel device in present_ and open_, and keeps the
 * identity the device was created with in created_. plugIn must come first, because onEvent
 * ignores every record while no device is present, and unplug clears present_ for good. Each
 * answered report goes through afterReport, which may append a destroy. reidentify swaps the
 * device for one with the chip's current IDs only while the device is present, closed and changed.
 */
#include "uhid_bridge.h"

#include <cerrno>
#include <cstdio>

namespace kzisp::vm {

namespace {

// The error field of a failed reply; any nonzero value fails the kernel's request, and every
// refusal in answerGet and answerSet uses this one.
constexpr uint16_t kStalled = EIO;

// Only the numeric IDs are compared, so name, phys and uniq never make a re-identification
// pending.
bool sameIds(const UhidIdentity& a, const UhidIdentity& b) {
    return a.vendor == b.vendor && a.product == b.product && a.version == b.version;
}

}  // namespace

// For example, vendor 0x5E1B, product 0x4537 and version 0x0100 give "5E1B:4537 v0100", 15
// characters, well inside the buffer.
std::string identityText(const UhidIdentity& identity) {
    char text[32];
    std::snprintf(text, sizeof text, "%04X:%04X v%04X", identity.vendor, identity.product,
                  identity.version);
    return text;
}

UhidBridge::UhidBridge(const SimConfig& config, std::optional<uint32_t> unplugAfter,
                       std::string phys)
    : config_(config), device_(config), unplugAfter_(unplugAfter), phys_(std::move(phys)) {}

// Built from the device's info on each call, so vendor, product and version follow the chip's
// current mode; uniq falls back to "kzisp-sim-0" when the config has no serial.
UhidIdentity UhidBridge::identity() const {
    const HidDeviceInfo info = device_.info();
    UhidIdentity id;
    id.name = "kzisp simulated " + config_.chipName;
    id.phys = phys_;
    id.uniq = config_.serial.empty() ? "kzisp-sim-0" : config_.serial;
    id.vendor = info.vendorId;
    id.product = info.productId;
    id.version = info.version;
    return id;
}

UhidEvent UhidBridge::plugIn() {
    // Stored for identityPending; a new device starts closed until the kernel sends Open.
    created_ = identity();
    present_ = true;
    open_ = false;
    notes_.push_back("created " + identityText(created_));
    return makeCreate2(created_, device_.info().reportDescriptor);
}

std::vector<UhidEvent> UhidBridge::onEvent(std::span<const uint8_t> event) {
    std::vector<UhidEvent> out;
    const std::optional<UhidIncoming> in = parseUhidEvent(event);
    // A record that does not parse, and any record after an unplug, gets no reply at all.
    if (!in || !present_) return out;
    switch (in->type) {
        case UhidType::Open:
            open_ = true;
            break;
        case UhidType::Close:
            open_ = false;
            break;
        case UhidType::GetReport:
            out.push_back(answerGet(*in));
            afterReport(out);
            break;
        case UhidType::SetReport:
            out.push_back(answerSet(*in));
            afterReport(out);
            break;
        default:  // start, stop, output reports: nothing to answer
            break;
    }
    return out;
}

UhidEvent UhidBridge::answerGet(const UhidIncoming& in) {
    if (in.reportType != kUhidFeatureReport) return makeGetReportReply(in.id, kStalled, {});
    // The report number byte plus the chip's report, e.g. a report size of 64 gives 65 bytes.
    std::vector<uint8_t> report(device_.chip().reportSize + 1u, 0);
    report[0] = in.reportNumber;
    if (!device_.onGetFeature(report)) return makeGetReportReply(in.id, kStalled, {});
    return makeGetReportReply(in.id, 0, report);
}

UhidEvent UhidBridge::answerSet(const UhidIncoming& in) {
    // Empty data is refused because it lacks even the report number byte.
    if (in.reportType != kUhidFeatureReport || in.data.empty())
        return makeSetReportReply(in.id, kStalled);
    return makeSetReportReply(in.id, device_.onSetFeature(in.data) ? 0 : kStalled);
}

void UhidBridge::afterReport(std::vector<UhidEvent>& out) {
    ++reports_;
    // Runs after the reply is already in `out`, so a destroy always follows the answer; with
    // unplugAfter 3 the third report is answered, then destroyed. The given limit is checked
    // before a fault-driven detach.
    if (unplugAfter_ && reports_ >= *unplugAfter_) {
        unplug(out, "unplugged after " + std::to_string(reports_) + " reports");
    } else if (!device_.attached()) {
        unplug(out, "unplugged by a fault after " + std::to_string(reports_) + " reports");
    }
}

bool UhidBridge::identityPending() const {
    return present_ && !open_ && !sameIds(identity(), created_);
}

std::vector<UhidEvent> UhidBridge::reidentify() {
    if (!identityPending()) return {};
    // plugIn updates created_, so identityPending turns false and a second call returns nothing.
    return {makeDestroy(), plugIn()};
}

void UhidBridge::unplug(std::vector<UhidEvent>& out, const std::string& why) {
    out.push_back(makeDestroy());
    present_ = false;
    unplugged_ = true;
    notes_.push_back(why);
}

std::vector<std::string> UhidBridge::takeNotes() {
    std::vector<std::string> notes;
    // Swapping leaves notes_ empty for the next batch.
    notes.swap(notes_);
    return notes;
}

}  // namespace kzisp::vm
