#include "image/capped_file_read.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

namespace kzisp {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

std::string systemText(int error) {
    return std::generic_category().message(error);
}

}  // namespace

CappedFileRead readFileCapped(const std::filesystem::path& path, std::size_t cap) {
    CappedFileRead result;
    errno = 0;
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        result.error = systemText(errno != 0 ? errno : ENOENT);
        return result;
    }
    // Grow in chunks rather than trusting a reported length: device nodes and pipes
    // report none, and a file can change size between asking and reading.
    constexpr std::size_t kChunk = 64 * 1024;
    std::size_t used = 0;
    while (used < cap) {
        const std::size_t want = std::min(kChunk, cap - used);
        result.bytes.resize(used + want);
        const std::size_t got = std::fread(result.bytes.data() + used, 1, want, file.get());
        used += got;
        if (got < want) break;
    }
    result.bytes.resize(used);
    if (std::ferror(file.get())) {
        result.error = systemText(errno != 0 ? errno : EIO);
        result.bytes.clear();
        return result;
    }
    if (used == cap) result.truncated = std::fgetc(file.get()) != EOF;
    result.ok = true;
    return result;
}

}  // namespace kzisp
