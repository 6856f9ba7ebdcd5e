/*
 * Walks the descriptor item by item, keeping the HID global state with a bounded push stack, the
 * usages declared since the last main item, and the collection depth. Each Input, Output or
 * Feature item adds its bits to a total per type and report ID, and its capabilities to the button
 * or value counters. The first top-level collection fixes the summary's usage. A refused item, a
 * collection left open or a missing top-level collection ends in an error. Otherwise each type's
 * longest bit total becomes its byte length.
 */
#include "hid/report_descriptor.h"

#include <algorithm>
#include <limits>

namespace kzisp {

namespace {

// A report whose byte length (with its ID byte) does not fit our 16-bit length fields is
// refused rather than truncated.
constexpr uint64_t kMaxReportBits = (std::numeric_limits<uint16_t>::max() - 1ull) * 8ull;
// Push nesting deeper than this is no real device, only a way to eat memory.
constexpr std::size_t kMaxPushDepth = 16;
// One slot per possible report ID; slot 0 collects the reports of a descriptor that declares no
// IDs.
constexpr std::size_t kReportIds = 256;
constexpr uint8_t kLongItemPrefix = 0xFE;

enum ItemType : uint8_t { kMain = 0, kGlobal = 1, kLocal = 2 };

enum MainTag : uint8_t {
    kInput = 0x8,
    kOutput = 0x9,
    kCollection = 0xA,
    kFeature = 0xB,
    kEndCollection = 0xC,
};

enum GlobalTag : uint8_t {
    kUsagePage = 0x0,
    kLogicalMinimum = 0x1,
    kLogicalMaximum = 0x2,
    kReportSize = 0x7,
    kReportId = 0x8,
    kReportCount = 0x9,
    kPush = 0xA,
    kPop = 0xB,
};

enum LocalTag : uint8_t { kUsage = 0x0, kUsageMinimum = 0x1, kUsageMaximum = 0x2 };

constexpr uint32_t kConstantFlag = 0x01;
constexpr uint32_t kVariableFlag = 0x02;

struct Item {
    uint8_t type = 0;
    uint8_t tag = 0;
    std::span<const uint8_t> data;
    std::size_t offset = 0;
    bool isLong = false;
};

// Little-endian, with the first data byte lowest: the bytes 01 02 give 0x0201, and no data gives
// 0.
uint32_t unsignedValue(std::span<const uint8_t> data) {
    uint32_t value = 0;
    for (std::size_t i = data.size(); i-- > 0;) value = (value << 8) | data[i];
    return value;
}

// Sign-extends from the item's own width, so a one-byte FF is -1 while FF 00 is 255; a zero-length
// item counts as 0.
int64_t signedValue(std::span<const uint8_t> data) {
    const uint32_t raw = unsignedValue(data);
    switch (data.size()) {
        case 1:
            return static_cast<int8_t>(raw);
        case 2:
            return static_cast<int16_t>(raw);
        case 4:
            return static_cast<int32_t>(raw);
        default:
            return 0;
    }
}

struct Globals {
    uint32_t usagePage = 0;
    int64_t logicalMinimum = 0;
    int64_t logicalMaximum = 0;
    uint32_t reportSize = 0;
    uint32_t reportCount = 0;
    uint8_t reportId = 0;
};

// The usages declared since the last main item: one span per Usage (1) or usage range.
struct Locals {
    std::vector<uint64_t> spans;
    std::optional<uint32_t> pendingMinimum;
    std::optional<uint32_t> firstUsage;
    bool firstUsageExtended = false;  // a 4-byte usage carries its own page

    // Only the first Usage or Usage Minimum after a main item is kept, and collection() takes the
    // top-level usage from it.
    void noteFirst(const Item& item) {
        if (firstUsage) return;
        firstUsage = unsignedValue(item.data);
        firstUsageExtended = item.data.size() == 4;
    }
};

class Parser {
  public:
    ReportDescriptorResult run(std::span<const uint8_t> bytes);

  private:
    bool readItem(std::span<const uint8_t> bytes, std::size_t& pos, Item& item);
    bool global(const Item& item);
    void local(const Item& item);
    bool main(const Item& item);
    bool collection();
    bool dataItem(HidReportType type, uint32_t flags, std::size_t offset);
    uint64_t capCount(bool variable) const;
    bool fail(const std::string& why, std::size_t offset);

    Globals globals_;
    std::vector<Globals> stack_;
    Locals locals_;
    std::size_t depth_ = 0;
    // Bit totals in three blocks of kReportIds, one per HidReportType, indexed by type *
    // kReportIds + report ID.
    std::vector<uint64_t> bits_ = std::vector<uint64_t>(3 * kReportIds, 0);
    ReportDescriptorSummary summary_;
    std::string error_;
};

bool Parser::fail(const std::string& why, std::size_t offset) {
    error_ = why + " at byte " + std::to_string(offset);
    return false;
}

bool Parser::readItem(std::span<const uint8_t> bytes, std::size_t& pos, Item& item) {
    // The low two prefix bits code the data size, and the code 3 means four bytes, not three.
    static constexpr std::size_t kShortSizes[4] = {0, 1, 2, 4};
    // run() calls this only while pos < bytes.size(), so left is at least 1 and a short item's
    // left - header cannot wrap. A long item checks its three header bytes first.
    const std::size_t left = bytes.size() - pos;
    const uint8_t prefix = bytes[pos];
    item = Item{};
    item.offset = pos;
    std::size_t header = 1;
    std::size_t size = kShortSizes[prefix & 0x3];
    if (prefix == kLongItemPrefix) {
        // Long items carry a size byte and a tag byte; none is defined, so they are skipped.
        if (left < 3) return fail("truncated long item", pos);
        header = 3;
        size = bytes[pos + 1];
        item.isLong = true;
    }
    if (left - header < size) return fail("truncated item", pos);
    item.type = static_cast<uint8_t>((prefix >> 2) & 0x3);
    item.tag = static_cast<uint8_t>(prefix >> 4);
    item.data = bytes.subspan(pos + header, size);
    pos += header + size;
    return true;
}

bool Parser::global(const Item& item) {
    const uint32_t value = unsignedValue(item.data);
    switch (item.tag) {
        case kUsagePage:
            globals_.usagePage = value;
            break;
        case kLogicalMinimum:
            globals_.logicalMinimum = signedValue(item.data);
            break;
        case kLogicalMaximum:
            globals_.logicalMaximum = signedValue(item.data);
            break;
        case kReportSize:
            globals_.reportSize = value;
            break;
        case kReportCount:
            globals_.reportCount = value;
            break;
        case kReportId:
            // Report ID 0 is reserved and IDs must fit the 256-slot table, so 0 and every value
            // from 256 up are refused.
            if (value == 0 || value >= kReportIds) return fail("invalid report ID", item.offset);
            globals_.reportId = static_cast<uint8_t>(value);
            summary_.usesReportIds = true;
            break;
        case kPush:
            // A push saves the whole global state, report ID included, and pop restores it. The
            // nesting cap stops a descriptor from growing the stack without bound.
            if (stack_.size() >= kMaxPushDepth) return fail("push nested too deep", item.offset);
            stack_.push_back(globals_);
            break;
        case kPop:
            if (stack_.empty()) return fail("pop without push", item.offset);
            globals_ = stack_.back();
            stack_.pop_back();
            break;
        default:
            break;  // physical range, units: no bearing on the capabilities we report
    }
    return true;
}

void Parser::local(const Item& item) {
    const uint32_t value = unsignedValue(item.data);
    switch (item.tag) {
        case kUsage:
            locals_.noteFirst(item);
            locals_.spans.push_back(1);
            break;
        case kUsageMinimum:
            locals_.noteFirst(item);
            locals_.pendingMinimum = value;
            break;
        case kUsageMaximum: {
            // A reversed or lone bound still names at least one usage.
            const uint32_t minimum = locals_.pendingMinimum.value_or(value);
            // Usage Minimum 0x10 followed by Usage Maximum 0x1F adds a span of 0x1F - 0x10 + 1 =
            // 16.
            locals_.spans.push_back(value >= minimum ? uint64_t{value} - minimum + 1 : 1);
            locals_.pendingMinimum.reset();
            break;
        }
        default:
            break;  // designators, strings, delimiters
    }
}

// One capability per usage or usage range, as the platform's parser reports them; a
// Variable item only uses as many usages as it has fields.
uint64_t Parser::capCount(bool variable) const {
    // An item with no declared usage still counts as one capability.
    if (locals_.spans.empty()) return 1;
    if (!variable) return locals_.spans.size();
    uint64_t caps = 0;
    uint64_t covered = 0;
    for (const uint64_t span : locals_.spans) {
        // Spans are counted until they cover reportCount fields, and at least one is always
        // counted. With spans 1, 1, 1 and a count of 2, the third pass finds 2 covered and stops
        // at two.
        if (caps > 0 && covered >= globals_.reportCount) break;
        ++caps;
        covered += span;
    }
    return caps;
}

bool Parser::dataItem(HidReportType type, uint32_t flags, std::size_t offset) {
    const auto t = static_cast<std::size_t>(type);
    // Both factors are below 2^32, so the product fits; the running total is kept in range.
    const uint64_t bits = uint64_t{globals_.reportSize} * globals_.reportCount;
    uint64_t& total = bits_[t * kReportIds + globals_.reportId];
    // The check is written as a subtraction so that it cannot overflow itself; total never exceeds
    // kMaxReportBits.
    if (bits > kMaxReportBits - total) return fail("report too long", offset);
    total += bits;
    // Constant items and zero-size fields still count toward the report length, but they add no
    // capability.
    if (bits == 0 || (flags & kConstantFlag) != 0) return true;  // padding is no capability

    const bool variable = (flags & kVariableFlag) != 0;
    // A one-bit Variable field with logical range 0 to 1 counts as a button; every other data item
    // counts as a value.
    const bool button = variable && globals_.reportSize == 1 && globals_.logicalMinimum == 0 &&
                        globals_.logicalMaximum == 1;
    uint16_t& counter = button ? summary_.buttonCaps[t] : summary_.valueCaps[t];
    const uint64_t caps = capCount(variable);
    if (caps > uint64_t{std::numeric_limits<uint16_t>::max()} - counter) {
        return fail("too many capabilities", offset);
    }
    counter = static_cast<uint16_t>(counter + caps);
    if (type == HidReportType::Feature && !button) {
        // Adds one entry per value capability counted here, each carrying the current report ID.
        summary_.featureValueReportIds.insert(summary_.featureValueReportIds.end(), caps,
                                              globals_.reportId);
    }
    return true;
}

bool Parser::collection() {
    if (depth_ == 0) {
        // Only the first top-level collection sets the usage; later ones are only counted.
        if (summary_.topLevelCollections == 0) {
            const uint32_t usage = locals_.firstUsage.value_or(0);
            // A four-byte usage carries its page in the high half, so 0x000C0001 gives page 0x000C
            // and usage 0x0001. Otherwise the current Usage Page applies.
            const uint32_t page = locals_.firstUsageExtended ? usage >> 16 : globals_.usagePage;
            summary_.usagePage = static_cast<uint16_t>(page & 0xFFFF);
            summary_.usage = static_cast<uint16_t>(usage & 0xFFFF);
        }
        ++summary_.topLevelCollections;
    }
    ++depth_;
    return true;
}

bool Parser::main(const Item& item) {
    const uint32_t flags = unsignedValue(item.data);
    bool ok = true;
    switch (item.tag) {
        case kInput:
            ok = dataItem(HidReportType::Input, flags, item.offset);
            break;
        case kOutput:
            ok = dataItem(HidReportType::Output, flags, item.offset);
            break;
        case kFeature:
            ok = dataItem(HidReportType::Feature, flags, item.offset);
            break;
        case kCollection:
            ok = collection();
            break;
        case kEndCollection:
            // An End Collection with nothing open is refused rather than letting depth_ wrap below
            // zero.
            if (depth_ == 0) return fail("end collection without collection", item.offset);
            --depth_;
            break;
        default:
            break;  // reserved main tags are skipped, as tolerant hosts do
    }
    // Local items last only until the next main item of any tag, so they are cleared here even
    // after a failed or unknown item.
    locals_ = Locals{};
    return ok;
}

ReportDescriptorResult Parser::run(std::span<const uint8_t> bytes) {
    if (bytes.empty()) return {std::nullopt, "empty report descriptor"};
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        Item item;
        bool ok = readItem(bytes, pos, item);
        // Long items are read only to step past them; their type and tag are ignored.
        if (ok && !item.isLong) {
            if (item.type == kMain) ok = main(item);
            if (item.type == kGlobal) ok = global(item);
            // Local items cannot fail, so ok keeps the value readItem gave.
            if (item.type == kLocal) local(item);
        }
        if (!ok) return {std::nullopt, error_};
    }
    if (depth_ != 0) return {std::nullopt, "collection not closed at end of descriptor"};
    if (summary_.topLevelCollections == 0) return {std::nullopt, "no top-level collection"};

    for (std::size_t t = 0; t < 3; ++t) {
        const auto first = bits_.begin() + static_cast<std::ptrdiff_t>(t * kReportIds);
        const uint64_t longest = *std::max_element(first, first + kReportIds);
        // Bits are rounded up to whole bytes and one byte is added for the report ID, so 24 bits
        // give 4. The largest accepted total, kMaxReportBits = 524272 bits, gives 65535, so the
        // cast never truncates.
        summary_.reportLength[t] = longest == 0 ? 0 : static_cast<uint16_t>((longest + 7) / 8 + 1);
    }
    return {std::move(summary_), {}};
}

}  // namespace

ReportDescriptorResult parseReportDescriptor(std::span<const uint8_t> descriptor) {
    // A fresh Parser for each call, so no state carries over from one descriptor to the next.
    return Parser{}.run(descriptor);
}

}  // namespace kzisp
