#include "isp/isp_result.h"

#include <array>
#include <utility>

namespace kzisp {

namespace {

// Failure reports and the command line's JSON carry these names; scripts match them.
constexpr std::array<std::pair<IspResult, const char*>, 5> kResultNames{{
    {IspResult::SendFailed, "RETURN_OUT_FAILED"},
    {IspResult::ReadFailed, "RETURN_IN_FAILED"},
    {IspResult::EchoMismatch, "RETURN_HEADER_FAILED"},
    {IspResult::NotAcknowledged, "RETURN_ACK_FAILED"},
    {IspResult::Ok, "RETURN_OK"},
}};

}  // namespace

const char* ispResultName(IspResult result) {
    for (const auto& [value, name] : kResultNames) {
        if (value == result) return name;
    }
    return "unknown result";
}

}  // namespace kzisp
