// The last flash page of the KZM30880D as its boot loader expects to find it after a
// code-option rewrite: the page's own routines and the USB descriptors the boot loader
// enumerates with. The code-option rewrite erases the whole page, so everything it must
// keep has to be written back from here.
#include "engine/page_template.h"

#include <array>
#include <cstdint>
#include <initializer_list>

namespace kzisp {

namespace {

using Page = std::array<uint8_t, kPageTemplateSize>;

constexpr uint8_t kErased = 0xFF;

// Entry words of the page's routines (jumps into the boot loader's handlers), then the
// return words the handlers end with. Little-endian program words.
constexpr uint16_t kCodeWords[] = {
    0x8040, 0x8052, 0x8061, 0x8075, 0x8088, 0x809A, 0x80AC, 0x80BE,  // jump table
    0x000E, 0x000E, 0x000E, 0x000E, 0x000F, 0x000F, 0x000F, 0x000F,  // returns
};

// USB 2.0, class per interface, 8-byte control endpoint, VID 0x5E1B, PID 0x7800 (the
// boot loader's own IDs), device release 1.00, strings 1 and 2, one configuration.
constexpr uint8_t kDeviceDescriptor[] = {0x12, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x08, 0x1B,
                                         0x5E, 0x00, 0x78, 0x00, 0x01, 0x01, 0x02, 0x00, 0x01};

// Vendor usage page 0xFF00, one application collection with an 8-byte feature report
// and no report ID: the ISP commands travel as feature reports.
constexpr uint8_t kReportDescriptor[] = {
    0x06, 0x00, 0xFF,  // Usage Page (vendor 0xFF00)
    0x09, 0x01,        // Usage (1)
    0xA1, 0x01,        // Collection (Application)
    0x09, 0x02,        //   Usage (2)
    0x15, 0x00,        //   Logical Minimum (0)
    0x26, 0xFF, 0x00,  //   Logical Maximum (255)
    0x75, 0x08,        //   Report Size (8)
    0x95, 0x08,        //   Report Count (8)
    0xB1, 0x02,        //   Feature (Data, Variable, Absolute)
    0xC0,              // End Collection
};
static_assert(sizeof kReportDescriptor == kPageReportDescriptor.length);

// One configuration, bus powered at 100 mA, one HID interface (no boot subclass) with
// its HID 1.11 class descriptor and one interrupt IN endpoint of 8 bytes every 10 ms.
// clang-format off
constexpr uint8_t kConfigDescriptor[] = {
    0x09, 0x02, 0x22, 0x00, 0x01, 0x01, 0x00, 0x80, 0x32,                   // configuration
    0x09, 0x04, 0x00, 0x00, 0x01, 0x03, 0x00, 0x00, 0x00,                   // interface
    0x09, 0x21, 0x11, 0x01, 0x00, 0x01, 0x22, sizeof kReportDescriptor, 0,  // HID
    0x07, 0x05, 0x81, 0x03, 0x08, 0x00, 0x0A,                               // endpoint 1 IN
};
// clang-format on
static_assert(sizeof kConfigDescriptor == kPageConfigDescriptor.length);

constexpr char kManufacturer[] = "KZM";
constexpr char kProduct[] = "KZM30880D Boot Loader";

constexpr std::size_t place(Page& page, std::size_t at, std::initializer_list<uint8_t> bytes) {
    for (const uint8_t b : bytes) page[at++] = b;
    return at;
}

template <std::size_t N>
constexpr std::size_t place(Page& page, std::size_t at, const uint8_t (&bytes)[N]) {
    for (const uint8_t b : bytes) page[at++] = b;
    return at;
}

// A string descriptor of ASCII text in UTF-16LE.
template <std::size_t N>
constexpr std::size_t placeString(Page& page, std::size_t at, const char (&text)[N]) {
    at = place(page, at, {static_cast<uint8_t>(2 + 2 * (N - 1)), 0x03});
    for (std::size_t i = 0; i + 1 < N; ++i) at = place(page, at, {uint8_t(text[i]), 0x00});
    return at;
}

constexpr Page buildPage() {
    Page page{};
    for (uint8_t& b : page) b = kErased;
    std::size_t at = kPageCodeRegion.offset;
    for (const uint16_t word : kCodeWords)
        at = place(page, at, {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8)});
    place(page, kPageDeviceDescriptor.offset, kDeviceDescriptor);
    place(page, kPageConfigDescriptor.offset, kConfigDescriptor);
    place(page, kPageReportDescriptor.offset, kReportDescriptor);
    at = place(page, kPageStringDescriptors.offset, {0x04, 0x03, 0x09, 0x04});  // US English
    at = placeString(page, at, kManufacturer);
    at = placeString(page, at, kProduct);
    return page;
}

static_assert(kPageStringDescriptors.offset + 4 + 2 * (sizeof kManufacturer - 1) + 2 +
                  2 * (sizeof kProduct - 1) + 2 ==
              kPageStringDescriptors.offset + kPageStringDescriptors.length);
static_assert(kPageStringDescriptors.offset + kPageStringDescriptors.length <=
              kPageCodeOptionTail.offset);

constexpr Page kCodeOptionPageTemplate = buildPage();

}  // namespace

const std::array<uint8_t, kPageTemplateSize>& codeOptionPageTemplate() {
    return kCodeOptionPageTemplate;
}

}  // namespace kzisp
