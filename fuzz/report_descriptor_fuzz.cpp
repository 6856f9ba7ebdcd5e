// HID report descriptors as a device hands them over: the whole input is the descriptor.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_check.h"
#include "hid/report_descriptor.h"

// Passes any refused descriptor that carries an error text. A parsed descriptor must list one
// report ID per Feature value capability, and all of those IDs must be zero when it declares no
// report IDs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kzisp;
    const ReportDescriptorResult result =
        parseReportDescriptor(std::span<const uint8_t>(data, size));
    if (!result.ok()) {
        KZISP_FUZZ_CHECK(!result.error.empty());
        return 0;
    }
    const ReportDescriptorSummary& summary = *result.summary;
    // The report type's enum value indexes valueCaps, which holds one count per report type.
    const auto feature = static_cast<std::size_t>(HidReportType::Feature);
    KZISP_FUZZ_CHECK(summary.featureValueReportIds.size() == summary.valueCaps[feature]);
    if (!summary.usesReportIds) {
        for (const uint8_t id : summary.featureValueReportIds) KZISP_FUZZ_CHECK(id == 0);
    }
    return 0;
}
