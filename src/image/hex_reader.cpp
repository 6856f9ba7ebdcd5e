#include "image/hex_reader.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image/capped_file_read.h"
#include "image/hex_record.h"

namespace kzisp {

namespace {

// Programmer tools put this line (upper address 0x1FFF) in front of a record the chip
// must not get; it and the line after it are passed over.
constexpr std::string_view kSkipLine = ":020000041FFFDC";
constexpr char kDosEndOfFile = '\x1A';
// Beyond this many, warnings are only counted: a file of nothing but overlaps would
// otherwise produce one per line.
constexpr std::size_t kMaxWarnings = 20;

std::string hex(uint64_t value, int digits) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
    return text;
}

bool isBlank(std::string_view line) {
    return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

class HexLoader {
  public:
    HexLoader(uint8_t blank, FirmwareImage& image)
        : blank_(blank), image_(image), writer_(kFirmwareImageSize, 0) {}

    ImageLoadResult load(std::span<const uint8_t> file);

  private:
    // Each returns the refusal reason, or nothing when the line was taken.
    std::optional<std::string> takeLine(std::string_view line);
    std::optional<std::string> takeRecord(const HexRecord& record);
    std::optional<std::string> takeAddress(const HexRecord& record, unsigned shift);
    std::optional<std::string> takeData(const HexRecord& record);
    void noteOverlap(std::size_t start, std::size_t count);
    void warn(std::string text);
    ImageLoadResult refuse(const std::string& reason);

    uint8_t blank_;
    FirmwareImage& image_;
    std::vector<uint32_t> writer_;  // line that last wrote each image byte, 0 for none
    ImageLoadResult result_;
    uint32_t line_ = 0;
    uint64_t base_ = 0;  // from the latest extended address record
    bool skipNext_ = false;
    std::size_t unshownWarnings_ = 0;
};

ImageLoadResult HexLoader::load(std::span<const uint8_t> file) {
    std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());
    // Older DOS and Windows tools end a text file with this byte, and the text readers
    // there stop at it: what follows is padding, not records.
    text = text.substr(0, text.find(kDosEndOfFile));
    std::size_t pos = 0;
    while (pos < text.size()) {
        ++line_;
        const std::size_t feed = text.find('\n', pos);
        // A last line without a line feed is a record like any other: dropping it would
        // lose the end of the firmware without a word.
        const bool hasLineFeed = feed != std::string_view::npos;
        std::string_view line = text.substr(pos, hasLineFeed ? feed - pos : std::string_view::npos);
        pos = hasLineFeed ? feed + 1 : text.size();
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (auto reason = takeLine(line)) return refuse(*reason);
    }
    if (unshownWarnings_ > 0) {
        result_.warnings.push_back("... and " + std::to_string(unshownWarnings_) +
                                   " more warnings");
    }
    if (result_.bytesCopied == 0) return refuse("the file holds no data records");
    result_.status = ImageLoadStatus::Loaded;
    return std::move(result_);
}

std::optional<std::string> HexLoader::takeLine(std::string_view line) {
    if (skipNext_) {
        skipNext_ = false;
        return std::nullopt;
    }
    // Only the exact line counts: with trailing spaces it is an ordinary address record.
    // (As the last line, with no line feed, it has no line after it to skip either way.)
    if (line == kSkipLine) {
        skipNext_ = true;
        return std::nullopt;
    }
    if (isBlank(line)) return std::nullopt;
    HexRecord record;
    std::string error;
    if (!parseHexRecord(line, record, error)) return "line " + std::to_string(line_) + ": " + error;
    if (record.hasChecksum && record.checksum != record.expectedChecksum()) {
        warn("line " + std::to_string(line_) + ": checksum " + hex(record.checksum, 2) +
             " should be " + hex(record.expectedChecksum(), 2) + "; the record is used as it is");
    }
    return takeRecord(record);
}

std::optional<std::string> HexLoader::takeRecord(const HexRecord& record) {
    if (record.isType(HexRecordType::Data)) return takeData(record);
    if (record.isType(HexRecordType::ExtendedLinearAddress)) return takeAddress(record, 16);
    if (record.isType(HexRecordType::ExtendedSegmentAddress)) return takeAddress(record, 4);
    return std::nullopt;  // end of file and start addresses change nothing in the image
}

std::optional<std::string> HexLoader::takeAddress(const HexRecord& record, unsigned shift) {
    if (record.count != 2) {
        return "line " + std::to_string(line_) + ": an extended address record holds " +
               std::to_string(record.count) + " data bytes instead of 2";
    }
    base_ = uint64_t{static_cast<uint16_t>(record.data[0] << 8 | record.data[1])} << shift;
    return std::nullopt;
}

std::optional<std::string> HexLoader::takeData(const HexRecord& record) {
    const uint64_t full = base_ + record.address;
    // A full address inside the image is where the data belongs (chips beyond 64 KiB).
    // One beyond it is a flash base the image does not map, so the 16-bit address
    // places the data as it always has.
    const uint64_t start = full < kFirmwareImageSize ? full : record.address;
    if (start + record.count > kFirmwareImageSize) {
        return "line " + std::to_string(line_) + ": data at " + hex(full, 5) +
               " runs past the end of the " + std::to_string(kFirmwareImageSize) + "-byte image";
    }
    const auto at = static_cast<std::size_t>(start);
    noteOverlap(at, record.count);
    for (std::size_t k = 0; k < record.count; ++k) {
        image_.data[at + k] = record.data[k];
        writer_[at + k] = line_;
    }
    result_.bytesCopied += record.count;
    return std::nullopt;
}

void HexLoader::noteOverlap(std::size_t start, std::size_t count) {
    std::size_t overwritten = 0;
    uint32_t firstWriter = 0;
    for (std::size_t k = start; k < start + count; ++k) {
        if (writer_[k] == 0) continue;
        if (overwritten++ == 0) firstWriter = writer_[k];
    }
    if (overwritten == 0) return;
    warn("line " + std::to_string(line_) + ": data at image offset " + hex(start, 5) +
         " overwrites " + std::to_string(overwritten) + (overwritten == 1 ? " byte" : " bytes") +
         " from line " + std::to_string(firstWriter));
}

void HexLoader::warn(std::string text) {
    if (result_.warnings.size() < kMaxWarnings) {
        result_.warnings.push_back(std::move(text));
    } else {
        ++unshownWarnings_;
    }
}

ImageLoadResult HexLoader::refuse(const std::string& reason) {
    // Whatever was copied before the bad line goes again: a refused file leaves the
    // image blank, the same as one that could not be opened.
    image_.fill(blank_);
    ImageLoadResult result = imageLoadFailure(ImageLoadStatus::Refused, reason);
    result.warnings = std::move(result_.warnings);
    return result;
}

}  // namespace

ImageLoadResult readHexFile(std::span<const uint8_t> file, uint32_t recordIndex,
                            FirmwareImage& image) {
    const uint8_t blank = blankFillValue(recordIndex);
    image.fill(blank);
    return HexLoader(blank, image).load(file);
}

ImageLoadResult readHexFile(const std::filesystem::path& path, uint32_t recordIndex,
                            FirmwareImage& image) {
    image.fill(blankFillValue(recordIndex));
    const CappedFileRead read = readFileCapped(path, kMaxHexFileSize);
    if (!read.ok) return imageLoadFailure(ImageLoadStatus::OpenFailed, read.error);
    if (read.truncated) {
        return imageLoadFailure(ImageLoadStatus::Refused,
                                "the file is larger than " + std::to_string(kMaxHexFileSize) +
                                    " bytes, too large for a HEX file of this image");
    }
    return readHexFile(read.bytes, recordIndex, image);
}

}  // namespace kzisp
