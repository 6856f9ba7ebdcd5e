// The text of a Windows error code, for the messages of the Windows halves of the seams.
#pragma once

#include <cstdint>
#include <string>

namespace kzisp {

// The system's message for `code` (a GetLastError() value) in UTF-8, without the
// trailing line break.
std::string windowsErrorText(uint32_t code);

}  // namespace kzisp
