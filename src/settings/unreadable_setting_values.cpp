/*
 * addIfNoNumber asks readIntIfNumber for each integer key and, when it yields nothing, quotes the
 * raw text through noNumber. CurVersion is a text key, so it is judged by leadingNumber instead,
 * the same reading curVersion uses. The device loop reuses the Count it has just checked.
 */
#include "settings/unreadable_setting_values.h"

#include <algorithm>

#include "settings/special_devices.h"
#include "settings/ui_settings.h"

namespace kzisp {

namespace {

std::string noNumber(std::string_view section, std::string_view key, std::string_view text) {
    return "[" + std::string(section) + "] " + std::string(key) + " \"" + std::string(text) +
           "\" is no number; 0 was taken";
}

void addIfNoNumber(const IniFile& ini, std::string_view section, std::string_view key,
                   std::vector<std::string>& notes) {
    if (!ini.readIntIfNumber(section, key))
        notes.push_back(noNumber(section, key, ini.readString(section, key)) + ".");
}

}  // namespace

std::vector<std::string> unreadableSettingValues(const IniFile& settings) {
    std::vector<std::string> notes;
    for (const UiKeyInfo& info : uiKeyTable()) {
        if (info.type == UiValueType::Integer) {
            addIfNoNumber(settings, kUiSettingsSection, info.name, notes);
        } else if (info.key == UiKey::CurVersion) {
            const std::string text = settings.readString(kUiSettingsSection, info.name);
            // Empty text reads as 0 by design; text that starts with a number, such as "0x0109
            // (v1.09)", passes despite its trailing words.
            if (text.empty() || leadingNumber(text)) continue;
            std::string note = noNumber(kUiSettingsSection, info.name, text);
            if (settings.readInt(kUiSettingsSection, "ProgramOneTime") != 0)
                note += ", so every device counts as already updated and Start stays disabled";
            notes.push_back(note + ".");
        }
    }
    addIfNoNumber(settings, "SpecialPID", "Count", notes);
    // Capped at the same limit as the special-device list. A Count that is no number reads 0, and
    // a negative one runs the loop zero times, so Count=-3 checks no device section.
    const int32_t count = std::min(settings.readInt("SpecialPID", "Count"), kMaxSpecialDevices);
    for (int32_t i = 0; i < count; ++i) {
        addIfNoNumber(settings, "SpecialPID" + std::to_string(i), "CodeSecurity", notes);
    }
    return notes;
}

}  // namespace kzisp
