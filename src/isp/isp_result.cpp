#include <array>
#include <utility>

#include "isp/isp_command.h"

namespace kzisp {

namespace {

constexpr std::array<std::pair<int, const char*>, 5> kResultNames{{
    {RETURN_OUT_FAILED, "RETURN_OUT_FAILED"},
    {RETURN_IN_FAILED, "RETURN_IN_FAILED"},
    {RETURN_HEADER_FAILED, "RETURN_HEADER_FAILED"},
    {RETURN_ACK_FAILED, "RETURN_ACK_FAILED"},
    {RETURN_OK, "RETURN_OK"},
}};

}  // namespace

const char* IspResultName(int result) {
    for (const auto& [value, name] : kResultNames) {
        if (value == result) return name;
    }
    return "unknown result";
}

}  // namespace kzisp
