/*
 * Extracts a zip archive into a folder with minizip, checking every entry's path and the total
 * stated size before anything is written. ZipReader holds the unzFile from openZipArchive and
 * keeps the last failure's message in error_; each failing step returns false through fail.
 * extractAll validates all entries with checkArchive, rewinds, then calls extractCurrent per
 * entry, which resolves a folder below the root without following links and streams the entry
 * through copyEntry. bytesWritten_ runs across entries so the inflated total stays capped even
 * when headers understate sizes. firstEntry, nextEntry, skipToName and extraction all move
 * minizip's single current-entry cursor.
 */
#include "settings/zip_reader.h"

#include <unzip.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "files/output_file.h"
#include "files/path_text.h"
#include "settings/name_lookup.h"
#include "settings/settings_package.h"
#include "settings/zip_open.h"

namespace kzisp {

namespace {

// Size of the buffer each unzReadCurrentFile call fills, so entries are copied 2048 bytes at a
// time.
constexpr std::size_t kCopyBlock = 2048;
// Host byte of the "version made by" field; only for this value are the top 16 bits of the
// external attributes read as a Unix mode.
constexpr uint16_t kMadeOnUnix = 3;
// The file type bits of a Unix mode as zip stores them, whichever system reads the archive.
constexpr uint32_t kUnixFileType = 0170000;
// The link type after masking with kUnixFileType.
constexpr uint32_t kUnixSymlink = 0120000;

// Turns the opaque pointer the header keeps back into minizip's type.
unzFile handle(void* zip) {
    return static_cast<unzFile>(zip);
}

// The last '/'-separated part: "a/b/c.txt" gives "c.txt", "c.txt" gives itself, and "dir/" gives
// an empty string because substr starts past the final slash.
std::string fileNameOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// True for an ASCII letter followed by ':', as in "C:" or "c:foo"; anything shorter than two
// characters never counts.
bool hasDrivePrefix(std::string_view path) {
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// Splits on '/' only and reports a part that is exactly "..": "a/../b" is true, "a..b" is false.
// Running while start <= size also examines the part after the last slash, so a bare ".." (no
// slash) is found. Backslashes are not separators here; entryInfo has already turned them into
// '/'.
bool climbsOut(std::string_view path) {
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (path.substr(start, end - start) == "..") return true;
        start = end + 1;
    }
    return false;
}

// The folder for an entry, each part matched without regard to case to what is already
// there (the package is made where "Settings" and "settings" are one folder), and checked
// without following links on the way down, so a symlink inside the tree never carries a
// write elsewhere.
std::optional<std::filesystem::path> ensureFolderBelow(const std::filesystem::path& root,
                                                       const std::filesystem::path& relative) {
    // Starts at the root, which callers create first with ensureFolder.
    std::filesystem::path current = root;
    for (const std::filesystem::path& part : relative) {
        // Iterating a path can yield an empty part for a trailing separator or "."; neither adds a
        // folder.
        if (part.empty() || part == ".") continue;
        const std::filesystem::path existing = findNameNoCase(current, utf8Of(part));
        // An empty lookup result means no match, so the archive's own spelling is used.
        current = existing.empty() ? current / part : existing;
        std::error_code ec;
        // symlink_status looks at a link itself: a link to a folder reports the symlink type,
        // fails the is_directory test below and stops the descent.
        const std::filesystem::file_status status = std::filesystem::symlink_status(current, ec);
        if (std::filesystem::exists(status)) {
            if (!std::filesystem::is_directory(status)) return std::nullopt;
            continue;
        }
        // Creates a part only when it is truly absent; an error reading its status, or
        // create_directory returning false, refuses the whole entry.
        if (status.type() != std::filesystem::file_type::not_found ||
            !std::filesystem::create_directory(current, ec))
            return std::nullopt;
    }
    return current;
}

}  // namespace

// Checks in order and returns the first reason found: empty, inner NUL, absolute, then "..". The
// reason is worded to follow the quoted entry name, e.g. "C:/x" gives "names an absolute path".
std::string unsafeEntryPathReason(std::string_view path) {
    if (path.empty()) return "has no name";
    // The name is taken with its stated length, so a NUL inside it survives into the path and is
    // caught here.
    if (path.find('\0') != std::string_view::npos) return "has a NUL character in its name";
    if (path.front() == '/' || hasDrivePrefix(path)) return "names an absolute path";
    if (climbsOut(path)) return "climbs out of the folder with \"..\"";
    return {};
}

// On failure zip_ stays null, so later calls fail or return 0 without touching minizip, and
// lastError holds the message.
ZipReader::ZipReader(const std::filesystem::path& zipPath) {
    zip_ = openZipArchive(zipPath);
    if (zip_ == nullptr) error_ = "Cannot open " + utf8Of(zipPath) + " as a zip archive.";
}

ZipReader::~ZipReader() {
    close();
}

// Repeated calls do nothing once zip_ is cleared; any entry opened for reading is closed before
// the archive itself.
void ZipReader::close() {
    if (zip_ == nullptr) return;
    unzCloseCurrentFile(handle(zip_));
    unzClose(handle(zip_));
    zip_ = nullptr;
}

// Stores the reason and returns false so callers can write return fail(...).
bool ZipReader::fail(std::string reason) {
    error_ = std::move(reason);
    return false;
}

// Returns 0 with no archive, when the global info cannot be read, and for an empty archive alike;
// checkArchive treats all three as no entries.
uint64_t ZipReader::entryCount() const {
    unz_global_info64 global{};
    if (zip_ == nullptr || unzGetGlobalInfo64(handle(zip_), &global) != UNZ_OK) return 0;
    return global.number_entry;
}

// Calls minizip twice: first without buffers to learn the name and comment lengths, then with
// buffers one byte longer for the terminator minizip writes. The strings are then cut to the
// stated lengths.
bool ZipReader::entryInfo(ZipEntryInfo& info) {
    if (zip_ == nullptr) return fail("No archive is open.");
    unz_file_info64 raw{};
    if (unzGetCurrentFileInfo64(handle(zip_), &raw, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return fail("Cannot read an entry of the archive.");
    std::vector<char> name(raw.size_filename + 1);
    std::vector<char> comment(raw.size_file_comment + 1);
    if (unzGetCurrentFileInfo64(handle(zip_), &raw, name.data(), static_cast<uLong>(name.size()),
                                nullptr, 0, comment.data(),
                                static_cast<uLong>(comment.size())) != UNZ_OK)
        return fail("Cannot read an entry of the archive.");
    info.path.assign(name.data(), raw.size_filename);
    // One separator for the safety checks and folder splitting: "a\..\b" becomes "a/../b" and is
    // caught by climbsOut.
    std::replace(info.path.begin(), info.path.end(), '\\', '/');
    info.comment.assign(comment.data(), raw.size_file_comment);
    // minizip holds these as uLong; the casts narrow them to the widths of the zip header fields.
    info.version = static_cast<uint16_t>(raw.version);
    info.versionNeeded = static_cast<uint16_t>(raw.version_needed);
    info.flags = static_cast<uint16_t>(raw.flag);
    info.method = static_cast<uint16_t>(raw.compression_method);
    info.dosDateTime = static_cast<uint32_t>(raw.dosDate);
    info.crc = static_cast<uint32_t>(raw.crc);
    info.compressedSize = raw.compressed_size;
    info.uncompressedSize = raw.uncompressed_size;
    info.internalAttributes = static_cast<uint16_t>(raw.internal_fa);
    info.externalAttributes = static_cast<uint32_t>(raw.external_fa);
    // Only a trailing slash marks a folder; the attributes are not consulted.
    info.folder = !info.path.empty() && info.path.back() == '/';
    // E.g. external attributes 0xA1FF0000 shift to 0xA1FF, octal 120777, whose type bits 0120000
    // mark a link.
    const uint32_t unixMode = info.externalAttributes >> 16;
    info.symlink = (info.version >> 8) == kMadeOnUnix && (unixMode & kUnixFileType) == kUnixSymlink;
    return true;
}

// Tests the current entry before advancing, so after firstEntry the first entry itself can match;
// only the last path part is compared. Returns false at the end of the list or on a read failure,
// leaving the cursor there.
bool ZipReader::skipToName(std::string_view name) {
    ZipEntryInfo info;
    for (;;) {
        if (!entryInfo(info)) return false;
        if (equalNoCase(fileNameOf(info.path), name)) return true;
        if (unzGoToNextFile(handle(zip_)) != UNZ_OK) return false;
    }
}

// With an empty name this returns true positioned on the first entry.
bool ZipReader::firstEntry(std::string_view name) {
    if (zip_ == nullptr || unzGoToFirstFile(handle(zip_)) != UNZ_OK) return false;
    return name.empty() || skipToName(name);
}

// Advances before searching, so repeated nextEntry(name) calls visit each matching entry in turn.
bool ZipReader::nextEntry(std::string_view name) {
    if (zip_ == nullptr || unzGoToNextFile(handle(zip_)) != UNZ_OK) return false;
    return name.empty() || skipToName(name);
}

// Every entry is looked at before the first byte is written, so a hostile archive leaves
// nothing behind rather than half a tree.
bool ZipReader::checkArchive() {
    const uint64_t count = entryCount();
    if (count == 0) return fail("The archive holds no entries.");
    if (count > kMaxEntries)
        return fail("The archive holds " + std::to_string(count) + " entries; at most " +
                    std::to_string(kMaxEntries) + " are accepted.");
    // Sums the stated sizes and stops at the first entry that takes the total past 64 MiB, before
    // anything is written.
    uint64_t total = 0;
    ZipEntryInfo info;
    // The default empty name visits every entry; the walk ends when nextEntry returns false.
    for (bool more = firstEntry(); more; more = nextEntry()) {
        if (!entryInfo(info)) return false;
        const std::string unsafe = unsafeEntryPathReason(info.path);
        if (!unsafe.empty()) return fail("The archive entry \"" + info.path + "\" " + unsafe + ".");
        total += info.uncompressedSize;
        if (total > kMaxTotalBytes)
            return fail("The archive would expand to more than " +
                        std::to_string(kMaxTotalBytes / (1024 * 1024)) + " MiB.");
    }
    return true;
}

// Order matters: the folder is made, every entry is checked, the cursor is rewound, bytesWritten_
// is reset, then entries are extracted until the first failure. Files already written by earlier
// entries stay.
bool ZipReader::extractAll(const std::filesystem::path& folder, bool flatten) {
    if (zip_ == nullptr) return fail("No archive is open.");
    if (folder.empty()) return fail("No folder to extract into.");
    if (!ensureFolder(folder)) return fail("Cannot create the folder " + utf8Of(folder) + ".");
    if (!checkArchive()) return false;
    // checkArchive's walk left the cursor past the last entry, so extraction must start again from
    // the first.
    if (!firstEntry()) return fail("Cannot reach the first entry of the archive.");
    // Resetting here makes the cap apply per run; extractCurrent called on its own keeps adding to
    // the count.
    bytesWritten_ = 0;
    for (;;) {
        if (!extractCurrent(folder, flatten)) return false;
        const int next = unzGoToNextFile(handle(zip_));
        // End of list is the normal finish; any other non-OK result is an error.
        if (next == UNZ_END_OF_LIST_OF_FILE) return true;
        if (next != UNZ_OK) return fail("Cannot reach the next entry of the archive.");
    }
}

// Repeats the path check because it can be called on its own after firstEntry or nextEntry,
// without checkArchive.
bool ZipReader::extractCurrent(const std::filesystem::path& folder, bool flatten) {
    if (!ensureFolder(folder)) return fail("Cannot create the folder " + utf8Of(folder) + ".");
    ZipEntryInfo info;
    if (!entryInfo(info)) return false;
    const std::string unsafe = unsafeEntryPathReason(info.path);
    if (!unsafe.empty()) return fail("The archive entry \"" + info.path + "\" " + unsafe + ".");
    // Folders appear on the way to the files below them; a link is never made.
    if (info.folder || info.symlink) return true;
    // With flatten only the file name is kept: "a/b/c.txt" becomes "c.txt", whose empty parent
    // makes ensureFolderBelow return the folder itself.
    const std::filesystem::path relative =
        pathFromUtf8(flatten ? fileNameOf(info.path) : info.path);
    const std::optional<std::filesystem::path> parent =
        ensureFolderBelow(folder, relative.parent_path());
    if (!parent) return fail("Cannot create the folder for \"" + info.path + "\".");
    const std::string name = utf8Of(relative.filename());
    // An existing file matched without regard to case keeps its spelling, so "Config.ini" is
    // rewritten instead of "config.ini" appearing beside it.
    const std::filesystem::path existing = findNameNoCase(*parent, name);
    const std::filesystem::path destination =
        existing.empty() ? *parent / pathFromUtf8(name) : existing;
    // A failed copy removes the partial file; the error_code overload does not throw and its
    // result is ignored.
    if (!copyEntry(destination, info)) {
        std::error_code ec;
        std::filesystem::remove(destination, ec);
        return false;
    }
    setEntryTime(destination, info.dosDateTime);
    return true;
}

// Opens the destination before the entry, reads blocks until minizip returns 0 (end) or a negative
// value (damage), and caps both the entry's real size against its stated size and the run total
// against kMaxTotalBytes. The entry is closed whatever happened, then the short-entry, CRC and
// output-close checks run; only the first failure's message is kept.
bool ZipReader::copyEntry(const std::filesystem::path& destination, const ZipEntryInfo& info) {
    OutputFile out =
        OutputFile::open(destination, OutputFile::Mode::Replace, OutputFile::Access::Shared);
    if (!out.isOpen()) return fail("Cannot create " + utf8Of(destination) + ": " + out.error());
    if (unzOpenCurrentFile(handle(zip_)) != UNZ_OK) {
        return fail("Cannot open the archive entry \"" + info.path + "\".");
    }
    std::array<char, kCopyBlock> block{};
    uint64_t entryBytes = 0;
    bool ok = true;
    for (;;) {
        const int n = unzReadCurrentFile(handle(zip_), block.data(), block.size());
        if (n == 0) break;
        if (n < 0) {
            ok = fail("The archive entry \"" + info.path + "\" is damaged.");
            break;
        }
        entryBytes += static_cast<uint64_t>(n);
        bytesWritten_ += static_cast<uint64_t>(n);
        // E.g. an entry stated as 1000 bytes whose first read yields 2048 stops here before that
        // block is written.
        if (entryBytes > info.uncompressedSize || bytesWritten_ > kMaxTotalBytes) {
            ok = fail("The archive entry \"" + info.path + "\" expands beyond its stated size.");
            break;
        }
        const auto* bytes = reinterpret_cast<const uint8_t*>(block.data());
        if (!out.write(std::span(bytes, static_cast<std::size_t>(n)))) {
            ok = fail("Cannot write " + utf8Of(destination) + ": " + out.error());
            break;
        }
    }
    // Closing even after an error leaves minizip ready for the next entry; the CRC is compared at
    // close, once all data have been read.
    const int closed = unzCloseCurrentFile(handle(zip_));
    // E.g. stated as 1000 bytes but the stream ends at 900.
    if (ok && entryBytes != info.uncompressedSize)
        ok = fail("The archive entry \"" + info.path + "\" ends before its stated size.");
    if (ok && closed == UNZ_CRCERROR)
        ok = fail("The archive entry \"" + info.path + "\" is damaged (CRC mismatch).");
    // The output is always closed; its failure is reported only when nothing failed before.
    if (!out.close() && ok) ok = fail("Cannot write " + utf8Of(destination) + ".");
    return ok;
}

}  // namespace kzisp
