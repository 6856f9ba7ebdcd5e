/*
 * Builds a self-contained updater: each input is checked and stored as a resource, the base
 * program is read, and the resource trailer is appended to a copy written to --out. The texts, the
 * firmware image, the optional settings zip and a build time are stored in that order. The base is
 * read only after every resource is ready. The output is written atomically, then made executable
 * or removed again.
 */
#include "cli/pack_command.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <system_error>

#include "bytes/hex_text.h"
#include "catalogue/chip_catalogue.h"
#include "cli/chip_name.h"
#include "cli/exit_codes.h"
#include "files/atomic_file.h"
#include "files/own_program.h"
#include "files/path_text.h"
#include "files/resource_store.h"
#include "image/capped_file_read.h"
#include "image/embedded_package.h"
#include "preparation/firmware_format.h"
#include "settings/zip_reader.h"

namespace kzisp::cli {

namespace {

// Programs beyond this are not a kzisp build; the cap keeps a wrong --base from eating memory.
constexpr std::size_t kMaxBaseSize = 512u * 1024 * 1024;
// Cap on the settings zip read into memory, as kMaxBaseSize caps the program.
constexpr std::size_t kMaxSettingsSize = 16u * 1024 * 1024;

// For example, "53190724" passes, while "5319072" and "5319072a" fail.
bool isEightDigits(const std::string& s) {
    return s.size() == 8 &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The updater reads its VID and PID boxes as "0x" + text, so they are stored as 4 digits.
std::optional<std::string> fourHexDigits(const std::string& text) {
    const auto value = hexUsbId(text);
    if (!value) return std::nullopt;
    char digits[5];
    // Pads to four uppercase digits, so a value of 0x1B is stored as "001B".
    std::snprintf(digits, sizeof digits, "%04X", *value);
    return std::string(digits);
}

bool packTexts(const PackOptions& o, ResourceStore& store, std::ostream& err) {
    // The chip name is always stored; the other texts are stored only when given.
    store.set(kResourceChipName, encodeResourceText(o.chip));
    if (o.password) {
        if (!isEightDigits(*o.password)) {
            err << "--password takes exactly 8 decimal digits, e.g. 53190724.\n";
            return false;
        }
        store.set(kResourcePassword, encodeResourceText(*o.password));
    }
    // Giving exactly one of the two is refused, since neither is stored alone.
    if (o.vid.has_value() != o.pid.has_value()) {
        err << "Give --vid and --pid together.\n";
        return false;
    }
    if (o.vid) {
        const auto vid = fourHexDigits(*o.vid);
        const auto pid = fourHexDigits(*o.pid);
        if (!vid || !pid) {
            err << "--vid and --pid take 4 hexadecimal digits, e.g. --vid 5E1B --pid 4537.\n";
            return false;
        }
        store.set(kResourceVid, encodeResourceText(*vid));
        store.set(kResourcePid, encodeResourceText(*pid));
    }
    if (o.security) store.set(kResourceSecurity, {static_cast<uint8_t>(*o.security)});
    return true;
}

// The image resource holds what a file-mode load would leave in the buffer: a QFW file's
// data, or for HEX and BIN the whole family range with its blank fill, so the updater
// programs the same bytes where the file wrote none.
int packImage(const PackOptions& o, uint32_t record, ResourceStore& store, std::ostream& err) {
    auto image = std::make_unique<FirmwareImage>();
    const ImageLoadResult loaded = loadFirmwareFile(o.image, o.chip, record, *image);
    for (const std::string& w : loaded.warnings) err << "warning: " << o.image << ": " << w << '\n';
    if (!loaded.loaded()) {
        err << "Cannot use " << o.image << ": " << loaded.reason << ".\n";
        return kExitFirmware;
    }
    // A QFW image is judged by the bytes its file copied; HEX and BIN by whether any byte past the
    // limit differs from the blank fill.
    const bool qfw = kChipRecords.at(record).firmwareFormat == FirmwareFormat::Qfw;
    const std::size_t limit = embeddedImageLimit(kChipRecords.at(record));
    const uint8_t blank = blankFillValue(record);
    // Blank bytes past the limit are what the updater's buffer holds there anyway.
    const auto tail = image->data.begin() + static_cast<std::ptrdiff_t>(limit);
    // For example, a BIN whose bytes past the limit are all blank fill passes, while a single
    // written byte there is refused.
    const bool beyond =
        qfw ? loaded.bytesCopied > limit
            : std::any_of(tail, image->data.end(), [blank](uint8_t b) { return b != blank; });
    if (beyond) {
        err << "Cannot use " << o.image << ": the firmware reaches past the " << limit
            << " bytes an updater for " << o.chip << " accepts.\n";
        return kExitFirmware;
    }
    // A QFW resource holds just its copied bytes; HEX and BIN take the full limit, blank fill
    // included.
    const std::size_t length = qfw ? loaded.bytesCopied : limit;
    store.set(kResourceImage, {image->data.begin(), image->data.begin() + length});
    return kExitOk;
}

// Reads a file of at most cap bytes into bytes. Anything that is not a regular file, a read error,
// or a file larger than cap is refused with a message naming what.
bool readRegularFile(const std::string& path, std::size_t cap, const char* what,
                     std::vector<uint8_t>& bytes, std::ostream& err) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(pathFromUtf8(path), ec)) {
        err << "Cannot read " << what << " " << path << ": not a file.\n";
        return false;
    }
    CappedFileRead read = readFileCapped(pathFromUtf8(path), cap);
    if (!read.ok || read.truncated) {
        err << "Cannot read " << what << " " << path << ": "
            << (read.ok ? "larger than " + std::to_string(cap) + " bytes" : read.error) << ".\n";
        return false;
    }
    bytes = std::move(read.bytes);
    return true;
}

bool packSettings(const std::string& path, ResourceStore& store, std::ostream& err) {
    std::vector<uint8_t> zip;
    if (!readRegularFile(path, kMaxSettingsSize, "the settings package", zip, err)) return false;
    // The zip is opened again by path to check that it is an archive with an entry; the bytes read
    // above are what gets stored.
    ZipReader archive(pathFromUtf8(path));
    if (!archive.isOpen() || archive.entryCount() == 0 || !archive.firstEntry()) {
        err << "Cannot use " << path << ": not a readable zip archive"
            << (archive.lastError().empty() ? "" : " (" + archive.lastError() + ")") << ".\n";
        return false;
    }
    // A missing UISettings.ini only warns; the package is still stored.
    if (!archive.firstEntry("UISettings.ini"))
        err << "warning: " << path << " holds no UISettings.ini; the updater reads every "
            << "setting as absent.\n";
    store.set(kResourceSettings, std::move(zip));
    return true;
}

std::string buildTimeText() {
    // SOURCE_DATE_EPOCH makes the package reproducible, as build tools expect.
    std::time_t now = std::time(nullptr);
    // pack runs on one thread, so the C library's shared result is safe to copy out.
    const std::tm* broken = nullptr;
    // With SOURCE_DATE_EPOCH set, that time is formatted as UTC; otherwise the current local time
    // is used.
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) {
        now = static_cast<std::time_t>(std::strtoll(epoch, nullptr, 10));
        broken = std::gmtime(&now);
    } else {
        broken = std::localtime(&now);
    }
    // If the conversion fails, a zeroed tm is formatted rather than a null pointer followed.
    const std::tm parts = broken != nullptr ? *broken : std::tm{};
    char text[64];
    std::strftime(text, sizeof text, "Build Time: %Y-%m-%d %H:%M:%S", &parts);
    return text;
}

bool readBase(const std::filesystem::path& base, const std::string& out,
              std::vector<uint8_t>& bytes, std::ostream& err) {
    std::error_code ec;
    // When the paths cannot be compared, for example because --out does not exist yet, ec is set
    // and the check passes.
    if (std::filesystem::equivalent(base, pathFromUtf8(out), ec)) {
        err << "--out must not be the --base program " << utf8Of(base) << ".\n";
        return false;
    }
    const ResourceTrailerRead trailer = readResourceTrailer(base);
    // A program that already carries a package is refused, so a second trailer is never appended.
    if (trailer.status == ResourceTrailerStatus::Found) {
        err << utf8Of(base) << " already carries a package; pack from the plain kzisp program.\n";
        return false;
    }
    if (trailer.status != ResourceTrailerStatus::Absent) {
        err << "Cannot use --base " << utf8Of(base) << ": " << trailer.reason << ".\n";
        return false;
    }
    return readRegularFile(utf8Of(base), kMaxBaseSize, "the --base program", bytes, err);
}

int writeUpdater(const std::string& out, std::vector<uint8_t>& bytes,
                 const std::vector<uint8_t>& trailer, std::ostream& err) {
    // The package goes after the program's own bytes, so bytes becomes the whole output file.
    bytes.insert(bytes.end(), trailer.begin(), trailer.end());
    std::string error;
    if (!writeFileAtomically(pathFromUtf8(out), bytes, error)) {
        err << error << '\n';
        return kExitFailure;
    }
    std::error_code denied;
    using std::filesystem::perms;
    // Mode 0755: the owner may read, write and run the file; group and others may read and run it.
    std::filesystem::permissions(pathFromUtf8(out),
                                 perms::owner_all | perms::group_read | perms::group_exec |
                                     perms::others_read | perms::others_exec,
                                 denied);
    if (denied) {
        err << "Cannot make " << out << " executable.\n";
        std::error_code ignored;
        // The file is removed so that a refusal leaves no output behind.
        std::filesystem::remove(pathFromUtf8(out), ignored);
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace

// The updater base lies beside the running program, or in the current directory when that
// program's path is unknown.
std::filesystem::path defaultUpdaterBase() {
    const std::filesystem::path self = ownProgramPath();
    return (self.empty() ? std::filesystem::path(".") : self.parent_path()) / "kzisp";
}

int runPackCommand(const PackOptions& o, CliEnvironment& env) {
    uint32_t record = 0;
    if (!resolveChipName(o.chip, record, env.err)) return kExitUsage;
    ResourceStore store;
    if (!packTexts(o, store, env.err)) return kExitUsage;
    // Options that cannot be used return kExitUsage; an unusable image returns kExitFirmware.
    if (const int code = packImage(o, record, store, env.err); code != kExitOk) return code;
    if (o.settings && !packSettings(*o.settings, store, env.err)) return kExitUsage;
    store.set(kResourceBuildTime, encodeResourceText(buildTimeText()));

    // The base is read only after every resource is built, so bad options never cost a read of a
    // large program.
    const std::filesystem::path base = o.base ? pathFromUtf8(*o.base) : defaultUpdaterBase();
    std::vector<uint8_t> program;
    if (!readBase(base, o.out, program, env.err)) return kExitUsage;
    const std::vector<uint8_t> trailer = buildResourceTrailer(store);
    // An empty trailer is taken as a package over the size limit.
    if (trailer.empty()) {
        env.err << "The package exceeds " << kMaxResourceTrailerSize << " bytes.\n";
        return kExitUsage;
    }
    if (const int code = writeUpdater(o.out, program, trailer, env.err); code != kExitOk)
        return code;
    // program now includes the trailer, so its size is the whole updater.
    env.out << "Wrote updater " << o.out << " for " << o.chip << ": " << program.size()
            << " bytes, of which the package takes " << trailer.size() << " (" << store.count()
            << " resources).\n";
    return kExitOk;
}

}  // namespace kzisp::cli
