// Golden traces without committing them: a long text trace is kept as its line count, an
// FNV-1a 64 hash and the hashes of a few prefixes (checkpoints). When a trace changes, the
// first checkpoint that no longer matches brackets the first changed line, and the lines of
// that window are shown as they read now.
//
// One digest per line of a text file:
//   NAME reports=N lines=N fnv1a64=HEX every=K checkpoints=H,H,...
// where checkpoint i (from 1) is the low 32 bits of the hash of lines 1 .. i*K.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/fnv1a.h"

namespace kzisp::test {

struct TraceDigest {
    std::string name;
    uint64_t reports = 0;  // what the trace stands for; reported, and compared
    uint64_t lines = 0;
    uint64_t hash = 0;
    uint64_t every = 0;                 // lines between checkpoints
    std::vector<uint32_t> checkpoints;  // only those before the last line
};

// A window of at most 64 lines for short traces; for long ones at most 32 checkpoints, so
// a digest stays one readable line.
inline uint64_t checkpointInterval(uint64_t lines) {
    uint64_t every = 64;
    while (lines / every > 32) every *= 2;
    return every;
}

// The hashes of lines 1 .. k*every for every such prefix shorter than the whole trace.
inline std::vector<uint32_t> prefixHashes(const std::vector<std::string>& lines, uint64_t every,
                                          uint64_t* whole = nullptr) {
    std::vector<uint32_t> checkpoints;
    Fnv1a64 hash;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0 && every > 0 && i % every == 0)
            checkpoints.push_back(static_cast<uint32_t>(hash.value()));
        hash.add(lines[i]);
        hash.add("\n");
    }
    if (whole != nullptr) *whole = hash.value();
    return checkpoints;
}

inline TraceDigest digestOf(std::string name, uint64_t reports,
                            const std::vector<std::string>& lines) {
    TraceDigest d;
    d.name = std::move(name);
    d.reports = reports;
    d.lines = lines.size();
    d.every = checkpointInterval(d.lines);
    d.checkpoints = prefixHashes(lines, d.every, &d.hash);
    return d;
}

inline std::string formatDigestLine(const TraceDigest& d) {
    char head[160];
    std::snprintf(head, sizeof head,
                  " reports=%" PRIu64 " lines=%" PRIu64 " fnv1a64=%016" PRIx64 " every=%" PRIu64
                  " checkpoints=",
                  d.reports, d.lines, d.hash, d.every);
    std::string line = d.name + head;
    for (std::size_t i = 0; i < d.checkpoints.size(); ++i) {
        char hex[12];
        std::snprintf(hex, sizeof hex, "%s%08" PRIx32, i == 0 ? "" : ",", d.checkpoints[i]);
        line += hex;
    }
    if (d.checkpoints.empty()) line += '-';
    return line;
}

inline std::optional<TraceDigest> parseDigestLine(const std::string& line) {
    std::istringstream in(line);
    TraceDigest d;
    std::string reports, lines, hash, every, checkpoints, extra;
    if (!(in >> d.name >> reports >> lines >> hash >> every >> checkpoints) || (in >> extra))
        return std::nullopt;
    auto field = [](const std::string& token, const char* key, int base, uint64_t& value) {
        const std::string prefix = std::string(key) + "=";
        if (token.rfind(prefix, 0) != 0 || token.size() == prefix.size()) return false;
        char* end = nullptr;
        errno = 0;
        value = std::strtoull(token.c_str() + prefix.size(), &end, base);
        return errno == 0 && *end == '\0';
    };
    if (!field(reports, "reports", 10, d.reports) || !field(lines, "lines", 10, d.lines) ||
        !field(hash, "fnv1a64", 16, d.hash) || !field(every, "every", 10, d.every) ||
        d.every == 0 || checkpoints.rfind("checkpoints=", 0) != 0)
        return std::nullopt;
    const std::string list = checkpoints.substr(std::strlen("checkpoints="));
    if (list == "-") return d;
    std::istringstream items(list);
    for (std::string item; std::getline(items, item, ',');) {
        uint64_t value = 0;
        if (item.size() != 8 || !field("h=" + item, "h", 16, value)) return std::nullopt;
        d.checkpoints.push_back(static_cast<uint32_t>(value));
    }
    return d;
}

// Empty when `lines` (counting `reports`) is the trace `expected` was taken of; else what
// changed and where: the window between the last checkpoint that still matches and the
// first that does not, with its lines as they read now (numbered from 1).
inline std::string compareTrace(const TraceDigest& expected, uint64_t reports,
                                const std::vector<std::string>& lines) {
    uint64_t hash = 0;
    const std::vector<uint32_t> now = prefixHashes(lines, expected.every, &hash);
    if (hash == expected.hash && lines.size() == expected.lines && reports == expected.reports)
        return "";
    std::size_t same = 0;  // leading checkpoints that still match
    while (same < expected.checkpoints.size() && same < now.size() &&
           now[same] == expected.checkpoints[same])
        ++same;
    const uint64_t from = same * expected.every + 1;
    const uint64_t to = same < expected.checkpoints.size()
                            ? (same + 1) * expected.every
                            : std::max<uint64_t>(expected.lines, lines.size());
    char text[320];
    std::snprintf(text, sizeof text,
                  "%s: the trace differs from its committed digest\n"
                  "  committed: %" PRIu64 " reports, %" PRIu64 " lines, fnv1a64 %016" PRIx64
                  "\n  now:       %" PRIu64 " reports, %zu lines, fnv1a64 %016" PRIx64
                  "\n  first difference between line %" PRIu64 " and line %" PRIu64,
                  expected.name.c_str(), expected.reports, expected.lines, expected.hash, reports,
                  lines.size(), hash, from, to);
    std::string message = text;
    if (from > lines.size()) {
        message += "; the trace now ends at line " + std::to_string(lines.size()) + "\n";
        return message;
    }
    message += "; those lines now read:\n";
    // A trace that now runs on far past its old end would flood the output.
    constexpr uint64_t kShownAtMost = 256;
    const uint64_t last = std::min<uint64_t>({to, lines.size(), from + kShownAtMost - 1});
    for (uint64_t n = from; n <= last; ++n)
        message += "  " + std::to_string(n) + ": " + lines[n - 1] + "\n";
    if (last < std::min<uint64_t>(to, lines.size()))
        message +=
            "  ... " + std::to_string(std::min<uint64_t>(to, lines.size()) - last) + " more\n";
    if (to > lines.size()) message += "  (the trace now ends here)\n";
    return message;
}

// The digest file, read and rewritten under an exclusive lock on the file itself, so that
// test processes running side by side (ctest -j) each put in their own lines. Lines that
// start with '#' are comments; the rewrite keeps `header` and orders the digests as `order`
// (names missing from it are dropped).
class DigestFile {
  public:
    explicit DigestFile(std::string path) : path_(std::move(path)) {}

    // Every digest by name; `problems` gets unreadable and repeated lines.
    std::map<std::string, TraceDigest> read(std::vector<std::string>& problems) const {
        // Shared, so a read never sees a rewrite half done.
        const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        std::string text;
        const bool ok = fd >= 0 && ::flock(fd, LOCK_SH) == 0 && readAll(path_, text);
        const int error = errno;
        if (fd >= 0) ::close(fd);
        if (!ok) {
            problems.push_back("cannot read " + path_ + ": " + std::strerror(error));
            return {};
        }
        return parse(text, problems);
    }

    // Puts `digests` in place of their namesakes; false with `error` set when it cannot.
    bool update(const std::string& header, const std::vector<std::string>& order,
                const std::vector<TraceDigest>& digests, std::string& error) const {
        const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) {
            error = "cannot open and lock " + path_ + ": " + std::strerror(errno);
            if (fd >= 0) ::close(fd);
            return false;
        }
        std::string text;
        bool ok = readAll(path_, text);
        std::vector<std::string> ignored;
        std::map<std::string, TraceDigest> all = parse(text, ignored);
        for (const TraceDigest& d : digests) all[d.name] = d;
        std::string out = header;
        for (const std::string& name : order) {
            const auto it = all.find(name);
            if (it != all.end()) out += formatDigestLine(it->second) + "\n";
        }
        ok = ok && ::ftruncate(fd, 0) == 0 && writeAll(fd, out);
        if (!ok) error = "cannot rewrite " + path_ + ": " + std::strerror(errno);
        ::close(fd);  // also drops the lock
        return ok;
    }

  private:
    static bool readAll(const std::string& path, std::string& text) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (f == nullptr) return false;
        char buffer[8192];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
            text.append(buffer, n);
        const bool ok = std::ferror(f) == 0;
        std::fclose(f);
        return ok;
    }

    static bool writeAll(int fd, const std::string& text) {
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n =
                ::pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    static std::map<std::string, TraceDigest> parse(const std::string& text,
                                                    std::vector<std::string>& problems) {
        std::map<std::string, TraceDigest> all;
        std::istringstream in(text);
        int number = 0;
        for (std::string line; std::getline(in, line);) {
            ++number;
            if (line.empty() || line[0] == '#') continue;
            const std::optional<TraceDigest> d = parseDigestLine(line);
            if (!d) {
                problems.push_back("line " + std::to_string(number) + " is no digest: " + line);
            } else if (!all.emplace(d->name, *d).second) {
                problems.push_back("line " + std::to_string(number) + " repeats " + d->name);
            }
        }
        return all;
    }

    std::string path_;
};

}  // namespace kzisp::test
