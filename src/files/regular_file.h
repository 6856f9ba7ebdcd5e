// Opening a file for reading only when it is a regular file. A FIFO would block the first
// read until a writer comes, and a device node may never end: firmware, settings and
// rolling-code files are refused at once when they are anything else.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace kzisp {

class RegularFile {
  public:
    // Checked with stat before the open, and again with fstat on the descriptor, which is
    // opened non-blocking so that a FIFO swapped in between cannot hang the open.
    static RegularFile open(const std::filesystem::path& path);

    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&& other) noexcept;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    ~RegularFile();

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // The size fstat gave; a file may still grow or shrink while it is read.
    uint64_t size() const { return size_; }
    // Nothing at the path (then error() is the system's "No such file or directory").
    bool absent() const { return absent_; }
    // Why the file is not open, in words: the system's text, or what the path is instead.
    const std::string& error() const { return error_; }

  private:
    RegularFile() = default;

    int fd_ = -1;
    uint64_t size_ = 0;
    bool absent_ = false;
    std::string error_;
};

}  // namespace kzisp
