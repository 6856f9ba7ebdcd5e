/*
 * Extracts a settings package and reads it in a fixed order: the INI file, then the UI settings
 * drawn from it, then the special devices. The special devices' messages are captioned with the
 * UI's ISPTitle text, so each step needs the one before.
 */
#include "preparation/package_settings.h"

#include "settings/unreadable_setting_values.h"

namespace kzisp {

PackageSettings readPackageSettings(std::span<const uint8_t> zip,
                                    const std::filesystem::path& folder) {
    PackageSettings settings;
    const SettingsPackageResult extracted = extractSettingsPackage(zip, folder);
    settings.paths = extracted.paths;
    // On a failed extraction the paths and the reason are still returned, read stays false, and
    // every other field keeps its default.
    if (!extracted.extracted) {
        settings.reason = extracted.reason;
        return settings;
    }
    settings.read = true;
    settings.ini = IniFile::load(settings.paths.settingsFile);
    settings.ui = loadUiSettings(settings.paths.settingsFolder, settings.ini);
    MessageList shown;
    settings.specialDevices = readSpecialDevices(settings.paths.settingsFolder, settings.ini, shown,
                                                 settings.ui.textOf(UiKey::ISPTitle));
    settings.messages = std::move(shown.messages);
    settings.unreadableValues = unreadableSettingValues(settings.ini);
    return settings;
}

}  // namespace kzisp
