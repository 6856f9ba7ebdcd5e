// The platform-neutral half of RegularFile: ownership of the handle. Opening, reading and
// closing are in regular_file_<platform>.cpp.
#include "files/regular_file.h"

#include <utility>

namespace kzisp {

RegularFile::RegularFile(RegularFile&& other) noexcept
    : handle_(std::exchange(other.handle_, kNoHandle)),
      size_(other.size_),
      absent_(other.absent_),
      error_(std::move(other.error_)) {}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
    if (this != &other) {
        release();
        handle_ = std::exchange(other.handle_, kNoHandle);
        size_ = other.size_;
        absent_ = other.absent_;
        error_ = std::move(other.error_);
    }
    return *this;
}

RegularFile::~RegularFile() {
    release();
}

}  // namespace kzisp
