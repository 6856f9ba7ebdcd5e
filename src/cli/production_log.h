// The production log of kzisp-cli flash --log FILE: one JSON line per device programmed
// (time, device identifier, chip, firmware file and its CRC-32, serial, outcome, failing
// step, duration). Each line goes out in one write on a file opened for appending, so a
// crash never leaves half a line and several processes can append to one file without
// their lines mixing; the workers of one process also take turns, since not every
// system's append is one step (wine's is not).
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "cli/flash_report.h"

namespace kzisp::cli {

class ProductionLog {
  public:
    // Puts `bytes` at the end of the log in one piece; false with a readable `error`.
    using Writer = std::function<bool(std::string_view bytes, std::string& error)>;

    ProductionLog();
    ProductionLog(const ProductionLog&) = delete;
    ProductionLog& operator=(const ProductionLog&) = delete;
    ~ProductionLog();

    // Opens (creating, mode 0644 less the umask) the file to append to. False with a
    // readable `error`.
    bool open(const std::string& path, std::string& error);
    // Sends every line to `writer` instead of a file (a test watches the writes so).
    void writeTo(Writer writer) { writer_ = std::move(writer); }
    bool isOpen() const { return writer_ != nullptr; }

    // The firmware's CRC-32 that every line carries.
    void setFirmwareCrc(uint32_t crc) { firmwareCrc_ = crc; }

    // Appends the device's line, which `written` receives; false with `error` when it could
    // not be written whole.
    bool append(const FlashReport& report, std::string& written, std::string& error);

    // The line `append` writes, with its newline; `unixMs` is the time it stands for.
    std::string line(const FlashReport& report, int64_t unixMs) const;

  private:
    std::mutex writing_;
    Writer writer_;
    uint32_t firmwareCrc_ = 0;
};

}  // namespace kzisp::cli
