// Reads a zip archive with minizip and extracts its entries into a folder.
// Archives are untrusted: an entry that names an absolute path or climbs out with ".." is
// refused, symlink entries are never created as links, and an archive that would expand
// past kMaxEntries entries or kMaxTotalBytes bytes is refused before anything is written
// (each entry is also counted while it inflates, since its header can lie).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace kzisp {

struct ZipEntryInfo {
    std::string path;  // '\' converted to '/'; a folder entry ends with '/'
    std::string comment;
    uint16_t version = 0;
    uint16_t versionNeeded = 0;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint32_t dosDateTime = 0;  // DOS date in the high 16 bits, time in the low 16
    uint32_t crc = 0;
    uint64_t compressedSize = 0;
    uint64_t uncompressedSize = 0;
    uint16_t internalAttributes = 0;
    uint32_t externalAttributes = 0;
    bool folder = false;
    bool symlink = false;  // made on Unix as a link: extracted as nothing
};

// Why an entry path cannot be extracted, or empty when it stays inside the folder.
std::string unsafeEntryPathReason(std::string_view path);

class ZipReader {
  public:
    static constexpr uint64_t kMaxEntries = 4096;
    static constexpr uint64_t kMaxTotalBytes = 64ull * 1024 * 1024;

    explicit ZipReader(const std::filesystem::path& zipPath);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    bool isOpen() const { return zip_ != nullptr; }
    uint64_t entryCount() const;
    // Why the last operation failed, for the user.
    const std::string& lastError() const { return error_; }

    bool extractAll(const std::filesystem::path& folder, bool flatten);
    bool extractCurrent(const std::filesystem::path& folder, bool flatten);
    // With a name: the first (next) entry whose file name equals it without regard to
    // case; without: the first (next) entry.
    bool firstEntry(std::string_view name = {});
    bool nextEntry(std::string_view name = {});
    bool entryInfo(ZipEntryInfo& info);
    void close();

  private:
    bool fail(std::string reason);
    bool checkArchive();
    bool skipToName(std::string_view name);
    bool copyEntry(const std::filesystem::path& destination, const ZipEntryInfo& info);

    void* zip_ = nullptr;  // unzFile, kept out of this header
    std::string error_;
    uint64_t bytesWritten_ = 0;  // across ExtractAll, against kMaxTotalBytes
};

}  // namespace kzisp
