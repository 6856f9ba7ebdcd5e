// The settings package: a zip archive written into the private temporary folder and
// extracted there as "SettingFiles", with the file-system routines the extraction uses.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace kzisp {

// Where the package and its parts live inside the temporary folder T. The settings
// folder and the settings file are the names as found on disk: a package may spell them
// in another letter case ("settings/uisettings.ini").
struct SettingsPackagePaths {
    std::filesystem::path zipFile;           // T/SettingFiles.zip
    std::filesystem::path extractionFolder;  // T/SettingFiles
    std::filesystem::path settingsFolder;    // T/SettingFiles/Settings
    std::filesystem::path settingsFile;      // settingsFolder/UISettings.ini
};

SettingsPackagePaths settingsPackagePathsIn(const std::filesystem::path& tempFolder);

struct SettingsPackageResult {
    bool extracted = false;
    SettingsPackagePaths paths;
    std::string reason;  // why the settings cannot be read when not extracted
};

// Writes `package` to T/SettingFiles.zip, removes what an earlier run (or a second copy
// of the program) left in T/SettingFiles and extracts the archive there. `tempFolder` must
// be the verified private folder. When `extracted` is false the settings are not to be
// read: the start-up defaults stay. Entries extracted before a failure stay until exit.
SettingsPackageResult extractSettingsPackage(std::span<const uint8_t> package,
                                             const std::filesystem::path& tempFolder);

// True when `path` is a folder, or was created with every missing parent. An existing
// symlink at `path` or on the way up counts as no folder: it is never followed.
bool ensureFolder(const std::filesystem::path& path);
// EnsureFolder of the folder that holds `filePath`; false when it has no parent part.
bool ensureParentFolder(const std::filesystem::path& filePath);
// Sets the last-write time of `filePath` from a zip entry's DOS date (high 16 bits) and
// time (low 16 bits), taken as local time. The last-access time is left as it is; Linux
// keeps no settable creation time, so the last-write time is all the entry gives.
bool setEntryTime(const std::filesystem::path& filePath, uint32_t dosDateTime);
// Removes the folder tree at `path` (a symlink there is removed, not followed). Linux has
// no recycle bin for programs to use, so `permanent` false deletes permanently too. True
// when nothing is left at `path`.
bool deleteFolder(const std::filesystem::path& path, bool permanent);

}  // namespace kzisp
