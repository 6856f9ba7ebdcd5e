// What a firmware file reader tells the Load File flows: whether the image now holds the
// file, and if not, why, in words a user can read.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace kzisp {

enum class ImageLoadStatus {
    Loaded,      // the image holds the file's bytes; the flow marks the image loaded
    OpenFailed,  // the file could not be read; `reason` holds the system's text
    WrongChip,   // a QFW header that does not name the chosen chip; image untouched
    Refused,     // the content is unusable; `reason` says why
};

struct ImageLoadResult {
    ImageLoadStatus status = ImageLoadStatus::Refused;
    std::string reason;                 // empty when loaded
    std::vector<std::string> warnings;  // loaded, but worth a look (overlapping records ...)
    std::size_t bytesCopied = 0;        // data bytes written into the image

    bool loaded() const { return status == ImageLoadStatus::Loaded; }
};

inline ImageLoadResult imageLoadFailure(ImageLoadStatus status, std::string reason) {
    ImageLoadResult result;
    result.status = status;
    result.reason = std::move(reason);
    return result;
}

}  // namespace kzisp
