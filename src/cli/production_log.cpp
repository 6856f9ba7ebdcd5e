#include "cli/production_log.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "cli/json_text.h"

namespace kzisp::cli {

namespace {

// "2026-12-13T08:30:00.123Z"
std::string utcTime(int64_t unixMs) {
    const time_t seconds = static_cast<time_t>(unixMs / 1000);
    tm parts{};
    gmtime_r(&seconds, &parts);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                  static_cast<int>(unixMs % 1000));
    return text;
}

std::string orNull(const std::string& text) {
    return text.empty() ? "null" : jsonString(text);
}

}  // namespace

ProductionLog::~ProductionLog() {
    if (fd_ >= 0) ::close(fd_);
}

bool ProductionLog::open(const std::string& path, std::string& error) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ >= 0) return true;
    error = "cannot open the log " + path + ": " + std::strerror(errno);
    return false;
}

std::string ProductionLog::line(const FlashReport& r, int64_t unixMs) const {
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08X", firmwareCrc_);
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", r.seconds);
    return "{\"time\":" + jsonString(utcTime(unixMs)) + ",\"device\":" + orNull(r.id) +
           ",\"path\":" + orNull(r.device) + ",\"chip\":" + jsonString(r.chip) +
           ",\"file\":" + jsonString(r.file) + ",\"file_crc32\":" + jsonString(crc) +
           ",\"serial\":" + orNull(r.serial) +
           ",\"outcome\":" + jsonString(outcomeName(r.outcome)) +
           ",\"failed_step\":" + (r.failure ? jsonString(r.failure->step) : "null") +
           ",\"duration_s\":" + seconds + "}\n";
}

bool ProductionLog::append(const FlashReport& report, std::string& error) {
    if (fd_ < 0) return true;
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const std::string text =
        line(report, std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    // One write of the whole line: O_APPEND puts it at the end as one piece.
    ssize_t written = -1;
    do {
        written = ::write(fd_, text.data(), text.size());
    } while (written < 0 && errno == EINTR);
    if (written == static_cast<ssize_t>(text.size())) return true;
    error = written < 0 ? std::string("cannot write the log: ") + std::strerror(errno)
                        : std::string("the log took only part of a line (disk full?)");
    return false;
}

}  // namespace kzisp::cli
