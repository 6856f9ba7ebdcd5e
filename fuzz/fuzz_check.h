// What every fuzz target shares: a check that stops the run loudly (libFuzzer and the
// replayer both report an abort with the input that caused it), and a private temporary
// folder for targets that write files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>

#define KZISP_FUZZ_CHECK(condition)                                                            \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (false)

namespace kzisp::fuzz {

// Whether every byte is `value`. One memcmp of the bytes against themselves shifted by one,
// rather than a loop whose every comparison the fuzzer's instrumentation would trace.
inline bool allBytesAre(std::span<const uint8_t> bytes, uint8_t value) {
    return bytes.empty() || (bytes[0] == value &&
                             std::memcmp(bytes.data(), bytes.data() + 1, bytes.size() - 1) == 0);
}

// A fresh folder under the system's temporary folder, removed with everything in it when
// the object goes. Creation failure aborts: the target could not check anything.
class ScratchFolder {
  public:
    ScratchFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kzisp-fuzz-XXXXXX").string();
        KZISP_FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr);
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace kzisp::fuzz
