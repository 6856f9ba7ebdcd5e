// A file this program creates or appends to, opened without following a link planted at
// its name, so a write never lands outside its place. Each system's half is in
// output_file_<platform>.cpp.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace kzisp {

class OutputFile {
  public:
    enum class Mode {
        Replace,  // created, or emptied when it exists
        Append,   // created when missing; every write goes to the end
    };
    enum class Access {
        OwnerOnly,  // mode 0600 on Linux
        Shared,     // mode 0644 (less the umask) on Linux
    };

    static OutputFile open(const std::filesystem::path& path, Mode mode, Access access);

    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&&) = delete;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    bool isOpen() const { return handle_ != kNoHandle; }
    // Writes every byte. In Append mode a write of one piece reaches the end as one piece,
    // so processes appending to one file never interleave inside it. False with error().
    bool write(std::span<const uint8_t> bytes);
    // Closes the file; false with error() when the last bytes could not be written.
    bool close();
    // The system's reason for the last failure.
    const std::string& error() const { return error_; }

  private:
    static constexpr intptr_t kNoHandle = -1;
    OutputFile() = default;

    intptr_t handle_ = kNoHandle;  // the descriptor, or the HANDLE on Windows
    std::string error_;
};

}  // namespace kzisp
