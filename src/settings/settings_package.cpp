#include "settings/settings_package.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include "settings/name_lookup.h"
#include "settings/zip_reader.h"

namespace kzisp {

namespace {

std::filesystem::path withoutTrailingSeparator(std::filesystem::path path) {
    if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
    return path;
}

bool writePackage(const std::filesystem::path& zipFile, std::span<const uint8_t> bytes,
                  std::string& reason) {
    const int fd =
        ::open(zipFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool ok = fd >= 0;
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    if (fd >= 0 && ::close(fd) != 0) ok = false;
    if (!ok) reason = "Cannot write " + zipFile.string() + ": " + std::strerror(errno);
    return ok;
}

}  // namespace

SettingsPackagePaths settingsPackagePathsIn(const std::filesystem::path& tempFolder) {
    SettingsPackagePaths paths;
    paths.zipFile = tempFolder / "SettingFiles.zip";
    paths.extractionFolder = tempFolder / "SettingFiles";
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
        result.reason = "Cannot remove the old " + result.paths.extractionFolder.string() + ".";
        return result;
    }
    if (!zip.extractAll(result.paths.extractionFolder, false)) {
        result.reason = zip.lastError();
        return result;
    }
    zip.close();
    result.paths = settingsPackagePathsIn(tempFolder);
    result.extracted = true;
    return result;
}

bool ensureFolder(const std::filesystem::path& rawPath) {
    const std::filesystem::path path = withoutTrailingSeparator(rawPath);
    if (path.empty()) return false;
    struct stat st {};
    // lstat: a symlink is no folder of ours, wherever it points.
    if (::lstat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    if (errno != ENOENT) return false;
    const std::filesystem::path parent = path.parent_path();
    if (!parent.empty() && parent != path && !ensureFolder(parent)) return false;
    if (::mkdir(path.c_str(), 0755) == 0) return true;
    return errno == EEXIST && ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ensureParentFolder(const std::filesystem::path& filePath) {
    const std::filesystem::path parent = filePath.parent_path();
    return !parent.empty() && ensureFolder(parent);
}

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
    if (seconds == static_cast<std::time_t>(-1)) return false;
    struct timespec times[2] = {{0, UTIME_OMIT}, {seconds, 0}};
    return ::utimensat(AT_FDCWD, filePath.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

bool deleteFolder(const std::filesystem::path& path, bool /*permanent*/) {
    if (path.empty()) return false;
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    return !ec && !std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

}  // namespace kzisp
