/*
 * Writes the production log. open wraps an append-mode file in a Writer, line formats one JSON
 * object per report, and append stamps the current time and hands the whole line to the writer
 * under a mutex. Until open or writeTo sets a writer, append writes nothing and reports success.
 */
#include "cli/production_log.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <span>

#include "cli/json_text.h"
#include "files/output_file.h"
#include "files/path_text.h"

namespace kzisp::cli {

namespace {

// "2026-12-13T08:30:00.123Z"
std::string utcTime(int64_t unixMs) {
    using namespace std::chrono;
    // For example, unixMs 1500 falls on day 1970-01-01 at 00:00:01.500, giving
    // "1970-01-01T00:00:01.500Z".
    const sys_time<milliseconds> when{milliseconds(unixMs)};
    const sys_days day = floor<days>(when);
    const year_month_day date(day);
    const hh_mm_ss<milliseconds> time(when - day);
    char text[96];
    std::snprintf(
        text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
        static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
        static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
    return text;
}

// Empty fields become JSON null rather than an empty string.
std::string orNull(const std::string& text) {
    return text.empty() ? "null" : jsonString(text);
}

}  // namespace

ProductionLog::ProductionLog() = default;
ProductionLog::~ProductionLog() = default;

bool ProductionLog::open(const std::string& path, std::string& error) {
    // Shared ownership lets the writer lambda keep the file open for as long as the writer lives.
    auto file = std::make_shared<OutputFile>(
        OutputFile::open(pathFromUtf8(path), OutputFile::Mode::Append, OutputFile::Access::Shared));
    if (!file->isOpen()) {
        error = "cannot open the log " + path + ": " + file->error();
        return false;
    }
    writeTo([file, path](std::string_view bytes, std::string& why) {
        if (file->write(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())))
            return true;
        why = "cannot write the log " + path + ": " + file->error();
        return false;
    });
    return true;
}

std::string ProductionLog::line(const FlashReport& r, int64_t unixMs) const {
    char crc[16];
    // Eight uppercase hex digits, so a CRC of 0x1A2B is written as "00001A2B".
    std::snprintf(crc, sizeof crc, "%08X", firmwareCrc_);
    char seconds[32];
    // Three decimals, so 12.5 seconds is written as "12.500".
    std::snprintf(seconds, sizeof seconds, "%.3f", r.seconds);
    // failed_step is null when the report has no failure; every text passes through jsonString for
    // escaping.
    return "{\"time\":" + jsonString(utcTime(unixMs)) + ",\"device\":" + orNull(r.id) +
           ",\"path\":" + orNull(r.device) + ",\"chip\":" + jsonString(r.chip) +
           ",\"file\":" + jsonString(r.file) + ",\"file_crc32\":" + jsonString(crc) +
           ",\"serial\":" + orNull(r.serial) +
           ",\"outcome\":" + jsonString(outcomeName(r.outcome)) +
           ",\"failed_step\":" + (r.failure ? jsonString(r.failure->step) : "null") +
           ",\"duration_s\":" + seconds + "}\n";
}

bool ProductionLog::append(const FlashReport& report, std::string& written, std::string& error) {
    if (writer_ == nullptr) return true;
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    written = line(report, std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    // One write of the whole line, which an append puts at the end as one piece.
    std::lock_guard lock(writing_);
    return writer_(written, error);
}

}  // namespace kzisp::cli
