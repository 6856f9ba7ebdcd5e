/*
 * Builds the text of HidStatus::message from three parts. It takes a phrase for the request, then
 * the path, or "the device" when the path is empty. It ends with the system's own text for
 * systemError and the number, or with a fixed phrase for the HidError when there is no number.
 */
#include <string_view>
#include <system_error>

#include "hid/hid_backend.h"

namespace kzisp {

namespace {

std::string_view requestText(HidRequest request) {
    switch (request) {
        case HidRequest::Open:
            return "opening ";
        case HidRequest::SetFeature:
            return "set feature report on ";
        case HidRequest::GetFeature:
            return "get feature report from ";
    }
    // Reached only for a value outside the enumerators.
    return "request to ";
}

// What the error means when the system gave no number of its own (the simulator, a
// program-made failure).
std::string_view errorText(HidError error) {
    switch (error) {
        case HidError::None:
            return "no error";
        case HidError::NotFound:
            return "the device is not attached";
        case HidError::PermissionDenied:
            return "permission denied";
        case HidError::Busy:
            return "the device is busy";
        case HidError::Refused:
            return "the device refused the request";
        case HidError::Stopped:
            return "the run was abandoned";
        case HidError::Other:
            break;
    }
    return "the request failed";
}

#ifdef _WIN32
// Windows numbers come from GetLastError, so they are labelled "error" rather than "errno".
constexpr std::string_view kErrorNumberName = "error ";
#else
constexpr std::string_view kErrorNumberName = "errno ";
#endif

}  // namespace

std::string HidStatus::message() const {
    if (ok()) return {};
    std::string text(requestText(request));
    text += path.empty() ? std::string("the device") : path;
    text += " failed: ";
    // No system number: NotFound with no path reads "opening the device failed: the device is not
    // attached".
    if (systemError == 0) return text += errorText(error);
    // The system's text for the number, then the number: errno 13 on Linux gives "... failed:
    // Permission denied (errno 13)".
    text += std::system_category().message(systemError);
    text += " (";
    text += kErrorNumberName;
    text += std::to_string(systemError);
    return text += ')';
}

}  // namespace kzisp
