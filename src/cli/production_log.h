// The production log of kzisp-cli flash --log FILE: one JSON line per device programmed
// (time, device identifier, chip, firmware file and its CRC-32, serial, outcome, failing
// step, duration). Each line goes out in one write on a file opened for appending, so a
// crash never leaves half a line and several processes can append to one file without
// their lines mixing; the workers of one process also take turns, since not every
// system's append is one step (wine's is not).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "cli/flash_report.h"

namespace kzisp {
class OutputFile;
}

namespace kzisp::cli {

class ProductionLog {
  public:
    ProductionLog();
    ProductionLog(const ProductionLog&) = delete;
    ProductionLog& operator=(const ProductionLog&) = delete;
    ~ProductionLog();

    // Opens (creating, mode 0644 less the umask) the file to append to. False with a
    // readable `error`.
    bool open(const std::string& path, std::string& error);
    bool isOpen() const { return file_ != nullptr; }

    // The firmware's CRC-32 that every line carries.
    void setFirmwareCrc(uint32_t crc) { firmwareCrc_ = crc; }

    // Appends the device's line; false with `error` when it could not be written whole.
    bool append(const FlashReport& report, std::string& error);

    // The line `append` writes, with its newline; `unixMs` is the time it stands for.
    std::string line(const FlashReport& report, int64_t unixMs) const;

  private:
    std::mutex writing_;
    std::unique_ptr<OutputFile> file_;
    uint32_t firmwareCrc_ = 0;
};

}  // namespace kzisp::cli
