// Opening a file for reading only when it is a regular file. A FIFO would block the first
// read until a writer comes, and a device node may never end: firmware, settings and
// rolling-code files are refused at once when they are anything else.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace kzisp {

class RegularFile {
  public:
    // Checked before the open and again on the open file, which is opened so that a FIFO or
    // device swapped in between cannot hang the open (regular_file_<platform>.cpp).
    static RegularFile open(const std::filesystem::path& path);

    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&& other) noexcept;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    ~RegularFile();

    bool isOpen() const { return handle_ != kNoHandle; }
    // Reads up to out.size() bytes from the current position; fewer only at the end of the
    // file. nullopt with the system's reason in `error` when the read fails.
    std::optional<std::size_t> read(std::span<uint8_t> out, std::string& error) const;
    // Reads exactly out.size() bytes at `offset`, leaving the position alone; false on an
    // error or when the file ends first.
    bool readAt(uint64_t offset, std::span<uint8_t> out) const;
    // The size fstat gave; a file may still grow or shrink while it is read.
    uint64_t size() const { return size_; }
    // Nothing at the path (then error() is the system's "No such file or directory").
    bool absent() const { return absent_; }
    // Why the file is not open, in words: the system's text, or what the path is instead.
    const std::string& error() const { return error_; }

  private:
    static constexpr intptr_t kNoHandle = -1;
    RegularFile() = default;
    void release();

    intptr_t handle_ = kNoHandle;  // the descriptor, or the HANDLE on Windows
    uint64_t size_ = 0;
    bool absent_ = false;
    std::string error_;
};

}  // namespace kzisp
