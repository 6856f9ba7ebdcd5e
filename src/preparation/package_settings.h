// A settings package read the one way every front end reads it: UISettings.ini, the skin
// bitmaps, the special devices and the values that hold no number.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "settings/ini_file.h"
#include "settings/message_sink.h"
#include "settings/settings_package.h"
#include "settings/special_devices.h"
#include "settings/ui_settings.h"

namespace kzisp {

struct PackageSettings {
    bool read = false;   // false: the package could not be extracted; keep the start-up values
    std::string reason;  // why, when not read
    SettingsPackagePaths paths;
    IniFile ini;
    UiSettings ui;
    SpecialDeviceList specialDevices;
    // What reading the special devices tells the user (caption: the package's ISPTitle).
    std::vector<UserMessage> messages;
    // A note for each value that holds no number and so counts as 0.
    std::vector<std::string> unreadableValues;
};

// Extracts `zip` into `folder` (a private folder of the caller's) and reads it.
PackageSettings readPackageSettings(std::span<const uint8_t> zip,
                                    const std::filesystem::path& folder);

}  // namespace kzisp
