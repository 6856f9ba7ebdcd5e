/*
 * Writes a settings package to a zip file in the temporary folder, clears the earlier extraction
 * folder and extracts the archive there. It then finds the Settings folder and UISettings.ini in
 * whatever letter case the package used. The paths are worked out once before extraction and again
 * after it, because the case-insensitive lookups only find names that exist on disk. The helpers
 * beside it create folders without following symlinks, remove folder trees, and set a file's time
 * from a zip entry's DOS date and time.
 */
#include "settings/settings_package.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <vector>

#include "files/output_file.h"
#include "files/path_text.h"
#include "settings/name_lookup.h"
#include "settings/zip_reader.h"

namespace kzisp {

namespace {

// A path such as "a/b/" has an empty filename, and parent_path turns it into "a/b". A root such as
// "/" has no relative path and stays as it is.
std::filesystem::path withoutTrailingSeparator(std::filesystem::path path) {
    if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
    return path;
}

bool writePackage(const std::filesystem::path& zipFile, std::span<const uint8_t> bytes,
                  std::string& reason) {
    OutputFile out =
        OutputFile::open(zipFile, OutputFile::Mode::Replace, OutputFile::Access::OwnerOnly);
    // The steps short-circuit: a failed open skips the write, and a failed write skips close. The
    // reason then carries OutputFile's own error text.
    const bool ok = out.isOpen() && out.write(bytes) && out.close();
    if (!ok) reason = "Cannot write " + utf8Of(zipFile) + ": " + out.error();
    return ok;
}

}  // namespace

SettingsPackagePaths settingsPackagePathsIn(const std::filesystem::path& tempFolder) {
    SettingsPackagePaths paths;
    paths.zipFile = tempFolder / "SettingFiles.zip";
    paths.extractionFolder = tempFolder / "SettingFiles";
    // Before extraction this lookup finds nothing and the expected spelling is used. After
    // extraction it finds the name as the package spelled it.
    paths.settingsFolder = findNameNoCase(paths.extractionFolder, "Settings");
    if (paths.settingsFolder.empty()) paths.settingsFolder = paths.extractionFolder / "Settings";
    paths.settingsFile = findNameNoCase(paths.settingsFolder, "UISettings.ini");
    if (paths.settingsFile.empty()) paths.settingsFile = paths.settingsFolder / "UISettings.ini";
    return paths;
}

SettingsPackageResult extractSettingsPackage(std::span<const uint8_t> package,
                                             const std::filesystem::path& tempFolder) {
    SettingsPackageResult result;
    result.paths = settingsPackagePathsIn(tempFolder);
    if (!writePackage(result.paths.zipFile, package, result.reason)) return result;
    ZipReader zip(result.paths.zipFile);
    if (!zip.isOpen()) {
        result.reason = zip.lastError();
        return result;
    }
    // A tree left by an earlier run, or by a second copy of the program, would mix its
    // files with this package's.
    if (!deleteFolder(result.paths.extractionFolder, true)) {
        result.reason = "Cannot remove the old " + utf8Of(result.paths.extractionFolder) + ".";
        return result;
    }
    if (!zip.extractAll(result.paths.extractionFolder, false)) {
        result.reason = zip.lastError();
        return result;
    }
    zip.close();
    // The zip is closed first; the second lookup now finds the extracted names as they are spelled
    // on disk.
    result.paths = settingsPackagePathsIn(tempFolder);
    result.extracted = true;
    return result;
}

bool ensureFolder(const std::filesystem::path& rawPath) {
    const std::filesystem::path path = withoutTrailingSeparator(rawPath);
    if (path.empty()) return false;
    // Links are not followed: a symlink is no folder of ours, wherever it points.
    const auto isRealFolder = [&path] {
        std::error_code ec;
        return std::filesystem::is_directory(std::filesystem::symlink_status(path, ec));
    };
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, ec);
    // Whatever already exists at the path decides on its own, seen through symlink_status, which
    // does not follow links. A real folder gives true; a file or a symlink gives false.
    if (std::filesystem::exists(status)) return std::filesystem::is_directory(status);
    // Any status other than not found, including a failed status query, gives false.
    if (status.type() != std::filesystem::file_type::not_found) return false;
    const std::filesystem::path parent = path.parent_path();
    // Missing parents are made first by recursion. The check parent != path stops at a root, whose
    // parent is itself.
    if (!parent.empty() && parent != path && !ensureFolder(parent)) return false;
    std::filesystem::create_directory(path, ec);
    // The error from create_directory is not checked; the final status check decides instead. So a
    // folder created at the same moment by another process still counts as made.
    return isRealFolder();
}

bool ensureParentFolder(const std::filesystem::path& filePath) {
    const std::filesystem::path parent = filePath.parent_path();
    return !parent.empty() && ensureFolder(parent);
}

// The DOS time packs the hours into bits 11-15, the minutes into bits 5-10 and half the seconds
// into bits 0-4. For example, 0x6329 gives 12:25:18. The date packs the year minus 1980, the month
// and the day in the same way.
bool setEntryTime(const std::filesystem::path& filePath, uint32_t dosDateTime) {
    const uint32_t date = dosDateTime >> 16;
    const uint32_t time = dosDateTime & 0xFFFF;
    std::tm local{};
    local.tm_year = static_cast<int>(((date >> 9) & 0x7F) + 1980 - 1900);
    local.tm_mon = static_cast<int>((date >> 5) & 0x0F) - 1;
    local.tm_mday = static_cast<int>(date & 0x1F);
    local.tm_hour = static_cast<int>((time >> 11) & 0x1F);
    local.tm_min = static_cast<int>((time >> 5) & 0x3F);
    local.tm_sec = static_cast<int>((time & 0x1F) * 2);
    local.tm_isdst = -1;  // let the zone rules say whether summer time applied that day
    const std::time_t seconds = std::mktime(&local);
    // mktime returns -1 for a time it cannot represent. Otherwise the local time is turned into a
    // file_clock time by way of system_clock.
    if (seconds == static_cast<std::time_t>(-1)) return false;
    const auto when =
        std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(seconds));
    std::error_code ec;
    std::filesystem::last_write_time(filePath, when, ec);
    return !ec;
}

bool deleteFolder(const std::filesystem::path& path, bool /*permanent*/) {
    if (path.empty()) return false;
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    // remove_all removes a symlink itself, not its target. Success needs no error and nothing left
    // at the path, checked without following links.
    return !ec && !std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

}  // namespace kzisp
