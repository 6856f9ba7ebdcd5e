/*
 * Builds and parses struct uhid_event records as byte vectors at fixed offsets. The static_asserts
 * tie each offset to the kernel header, so a layout change fails the build. Every built record is
 * a full sizeof(uhid_event), zero-filled, with a little-endian type word at 0 and the body at 4.
 * The parsers take spans of any length and check their size before reading, returning nothing for
 * cut records or oversized length fields. makeKernelEvent builds what the kernel would send, for
 * the tests and the loopback backend.
 */
#include "uhid_wire.h"

#include <linux/uhid.h>

#include <algorithm>
#include <cstddef>

#include "bytes/little_endian.h"

namespace kzisp::vm {

namespace {

constexpr std::size_t kType = 0;
constexpr std::size_t kBody = 4;
// CREATE2
constexpr std::size_t kName = kBody;
constexpr std::size_t kNameSize = 128;
// name takes 128 bytes, then phys 64 and uniq 64, so rd_size sits at 4 + 256 = 260.
constexpr std::size_t kPhys = kBody + 128;
constexpr std::size_t kPhysSize = 64;
constexpr std::size_t kUniq = kBody + 128 + 64;
constexpr std::size_t kUniqSize = 64;
constexpr std::size_t kRdSize = kBody + 256;
// bus at 262, vendor 264, product 268, version 272; the four bytes after version stay zero, and
// the descriptor starts at 280.
constexpr std::size_t kBus = kRdSize + 2;
constexpr std::size_t kVendor = kBus + 2;
constexpr std::size_t kProduct = kVendor + 4;
constexpr std::size_t kVersion = kProduct + 4;
constexpr std::size_t kRdData = kVersion + 8;
// GET_REPORT, SET_REPORT and their replies
constexpr std::size_t kId = kBody;
// Requests carry rnum and rtype at 8 and 9, while replies put err at the same offset 8; size at 10
// and data at 12 are shared by SET_REPORT and GET_REPORT_REPLY.
constexpr std::size_t kRnum = kBody + 4;
constexpr std::size_t kRtype = kBody + 5;
constexpr std::size_t kErr = kBody + 4;
constexpr std::size_t kSize = kBody + 6;
constexpr std::size_t kData = kBody + 8;

static_assert(offsetof(uhid_event, u.create2.name) == kName);
static_assert(offsetof(uhid_event, u.create2.phys) == kPhys);
static_assert(offsetof(uhid_event, u.create2.uniq) == kUniq);
static_assert(offsetof(uhid_event, u.create2.rd_size) == kRdSize);
static_assert(offsetof(uhid_event, u.create2.bus) == kBus);
static_assert(offsetof(uhid_event, u.create2.vendor) == kVendor);
static_assert(offsetof(uhid_event, u.create2.product) == kProduct);
static_assert(offsetof(uhid_event, u.create2.version) == kVersion);
static_assert(offsetof(uhid_event, u.create2.rd_data) == kRdData);
static_assert(offsetof(uhid_event, u.get_report.rnum) == kRnum);
static_assert(offsetof(uhid_event, u.get_report.rtype) == kRtype);
static_assert(offsetof(uhid_event, u.get_report_reply.err) == kErr);
static_assert(offsetof(uhid_event, u.get_report_reply.size) == kSize);
static_assert(offsetof(uhid_event, u.get_report_reply.data) == kData);
static_assert(offsetof(uhid_event, u.set_report.rnum) == kRnum);
static_assert(offsetof(uhid_event, u.set_report.size) == kSize);
static_assert(offsetof(uhid_event, u.set_report.data) == kData);
static_assert(offsetof(uhid_event, u.set_report_reply.err) == kErr);
// The report and descriptor caps are equal, so one constant bounds both.
static_assert(UHID_DATA_MAX == kUhidDataMax && HID_MAX_DESCRIPTOR_SIZE == kUhidDataMax);
static_assert(UHID_CREATE2 == 11 && UHID_SET_REPORT_REPLY == 14 && UHID_GET_REPORT == 9);

UhidEvent blank(UhidType type) {
    // The zero fill matters: storeText relies on it for the terminator, and unused fields go out
    // as zero.
    UhidEvent event(uhidEventSize(), 0);
    storeLe32(event, kType, static_cast<uint32_t>(type));
    return event;
}

// Text fields are NUL-terminated within their room.
void storeText(UhidEvent& event, std::size_t at, std::size_t room, const std::string& text) {
    // At most room - 1 bytes are written, so the last byte stays zero; a 70-character phys keeps
    // 63 characters.
    const std::size_t n = std::min(text.size(), room - 1);
    std::copy_n(text.begin(), n, event.begin() + static_cast<std::ptrdiff_t>(at));
}

std::string loadText(std::span<const uint8_t> event, std::size_t at, std::size_t room) {
    const auto first = event.begin() + static_cast<std::ptrdiff_t>(at);
    // The search is bounded by room, so a field without a NUL yields room characters.
    const auto last = std::find(first, first + static_cast<std::ptrdiff_t>(room), uint8_t{0});
    return std::string(first, last);
}

void storeReport(UhidEvent& event, std::span<const uint8_t> data) {
    // Longer data is cut to the cap, and the size field always matches the bytes copied.
    const std::size_t n = std::min(data.size(), kUhidDataMax);
    storeLe16(event, kSize, static_cast<uint16_t>(n));
    std::copy_n(data.begin(), n, event.begin() + static_cast<std::ptrdiff_t>(kData));
}

}  // namespace

std::size_t uhidEventSize() {
    return sizeof(uhid_event);
}

UhidEvent makeCreate2(const UhidIdentity& identity, std::span<const uint8_t> descriptor) {
    UhidEvent event = blank(UhidType::Create2);
    storeText(event, kName, kNameSize, identity.name);
    storeText(event, kPhys, kPhysSize, identity.phys);
    storeText(event, kUniq, kUniqSize, identity.uniq);
    // A longer descriptor is truncated, with rd_size set to the bytes actually copied.
    const std::size_t n = std::min(descriptor.size(), kUhidDataMax);
    storeLe16(event, kRdSize, static_cast<uint16_t>(n));
    storeLe16(event, kBus, identity.bus);
    storeLe32(event, kVendor, identity.vendor);
    storeLe32(event, kProduct, identity.product);
    storeLe32(event, kVersion, identity.version);
    std::copy_n(descriptor.begin(), n, event.begin() + static_cast<std::ptrdiff_t>(kRdData));
    return event;
}

UhidEvent makeDestroy() {
    return blank(UhidType::Destroy);
}

UhidEvent makeGetReportReply(uint32_t id, uint16_t error, std::span<const uint8_t> report) {
    UhidEvent event = blank(UhidType::GetReportReply);
    storeLe32(event, kId, id);
    storeLe16(event, kErr, error);
    // Only a successful reply carries data; a failed one leaves size 0.
    if (error == 0) storeReport(event, report);
    return event;
}

UhidEvent makeSetReportReply(uint32_t id, uint16_t error) {
    UhidEvent event = blank(UhidType::SetReportReply);
    storeLe32(event, kId, id);
    storeLe16(event, kErr, error);
    return event;
}

std::optional<UhidIncoming> parseUhidEvent(std::span<const uint8_t> event) {
    // Even the type word needs 4 bytes.
    if (event.size() < kBody) return std::nullopt;
    UhidIncoming in;
    in.type = static_cast<UhidType>(loadLe32(event, kType));
    const bool request = in.type == UhidType::GetReport || in.type == UhidType::SetReport;
    const bool reply = in.type == UhidType::GetReportReply || in.type == UhidType::SetReportReply;
    // Open, Close, Destroy, Create2 and any other type come back with only the type set.
    if (!request && !reply) return in;
    const bool withData = in.type == UhidType::SetReport || in.type == UhidType::GetReportReply;
    // Records with data need bytes up to their size field's end, 12; the others need 10, which
    // covers rtype at 9 and err at 8.
    if (event.size() < (withData ? kData : kErr + 2)) return std::nullopt;
    in.id = loadLe32(event, kId);
    if (request) {
        in.reportNumber = event[kRnum];
        in.reportType = event[kRtype];
    } else {
        in.error = loadLe16(event, kErr);
    }
    if (withData) {
        const std::size_t size = loadLe16(event, kSize);
        // The size may not exceed what the record holds, e.g. a 20-byte record carries at most 8
        // data bytes.
        if (size > kUhidDataMax || size > event.size() - kData) return std::nullopt;
        const auto first = event.begin() + static_cast<std::ptrdiff_t>(kData);
        in.data.assign(first, first + static_cast<std::ptrdiff_t>(size));
    }
    return in;
}

std::optional<UhidCreated> parseCreate2(std::span<const uint8_t> event) {
    // 280 bytes are needed before rd_size can be trusted.
    if (event.size() < kRdData ||
        loadLe32(event, kType) != static_cast<uint32_t>(UhidType::Create2))
        return std::nullopt;
    const std::size_t size = loadLe16(event, kRdSize);
    if (size > kUhidDataMax || size > event.size() - kRdData) return std::nullopt;
    UhidCreated created;
    created.identity.name = loadText(event, kName, kNameSize);
    created.identity.phys = loadText(event, kPhys, kPhysSize);
    created.identity.uniq = loadText(event, kUniq, kUniqSize);
    created.identity.bus = loadLe16(event, kBus);
    // vendor, product and version are 32 bits wide on the wire; only the low 16 bits are kept.
    created.identity.vendor = static_cast<uint16_t>(loadLe32(event, kVendor));
    created.identity.product = static_cast<uint16_t>(loadLe32(event, kProduct));
    created.identity.version = static_cast<uint16_t>(loadLe32(event, kVersion));
    created.descriptor.assign(event.begin() + kRdData,
                              event.begin() + static_cast<std::ptrdiff_t>(kRdData + size));
    return created;
}

UhidEvent makeKernelEvent(UhidType type, uint32_t id, uint8_t reportNumber,
                          std::span<const uint8_t> data) {
    UhidEvent event = blank(type);
    storeLe32(event, kId, id);
    event[kRnum] = reportNumber;
    // rtype is always a feature report; tests overwrite byte 9 for other types.
    event[kRtype] = kUhidFeatureReport;
    // Only SET_REPORT carries data; for every other type `data` is ignored.
    if (type == UhidType::SetReport) storeReport(event, data);
    return event;
}

}  // namespace kzisp::vm
