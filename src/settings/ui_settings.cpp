/*
 * Keeps one table of every UISettings key with its name and value type, which loadUiSettings walks
 * to fill the text or number slot of each key by its enum index and to record which keys the file
 * holds. startupUiSettings fills the same arrays from a short table of defaults instead, with no
 * skin found and fromPackage false. findSkinBitmaps looks for the six skin names in an Image
 * folder matched without regard to case. The accessors turn the raw numbers into a colour, a close
 * rule and a version.
 */
#include "settings/ui_settings.h"

#include "settings/ini_file.h"
#include "settings/name_lookup.h"

namespace kzisp {

namespace {

using T = UiValueType;

// The type given here decides which slot loadUiSettings fills for the key; the other slot stays ""
// or 0.
constexpr std::array<UiKeyInfo, kUiKeyCount> kKeys{{
    {UiKey::ISPTitle, "ISPTitle", T::Text},
    {UiKey::ISPStartMSG, "ISPStartMSG", T::Text},
    {UiKey::ISPSuccessMSG, "ISPSuccessMSG", T::Text},
    {UiKey::ISPFailMSG, "ISPFailMSG", T::Text},
    {UiKey::ISPMSGFontColorR, "ISPMSGFontColorR", T::Integer},
    {UiKey::ISPMSGFontColorG, "ISPMSGFontColorG", T::Integer},
    {UiKey::ISPMSGFontColorB, "ISPMSGFontColorB", T::Integer},
    {UiKey::ISPMSGFontColorSize, "ISPMSGFontColorSize", T::Integer},
    {UiKey::ISPWarningMSG, "ISPWarningMSG", T::Text},
    {UiKey::ISPWarningMSG2, "ISPWarningMSG2", T::Text},
    {UiKey::ISPFWUpdatedMsg, "ISPFWUpdatedMsg", T::Text},
    {UiKey::StartButtonString, "StartButtonString", T::Text},
    {UiKey::DeviceButtonString, "DeviceButtonString", T::Text},
    {UiKey::ISPProgramText, "ISPProgramText", T::Text},
    {UiKey::DeviceConnectText, "DeviceConnectText", T::Text},
    {UiKey::DeviceDisconnectText, "DeviceDisconnectText", T::Text},
    {UiKey::ProgramOneTime, "ProgramOneTime", T::Integer},
    {UiKey::CloseSetting, "CloseSetting", T::Integer},
    {UiKey::CurVersion, "CurVersion", T::Text},
    {UiKey::ACPowerCheck, "ACPowerCheck", T::Integer},
    {UiKey::ACPowerCheckWarningMsg, "ACPowerCheckWarningMsg", T::Text},
    {UiKey::CheckDeviceCmd, "CheckDeviceCmd", T::Text},
    {UiKey::CheckBootLoaderID, "CheckBootLoaderID", T::Integer},
    {UiKey::DeviceChangeCheck, "DeviceChangeCheck", T::Integer},
    {UiKey::ShowMessageBox, "ShowMessageBox", T::Integer},
}};

// Listed in SkinFace order, Background to ExitMouseOver, so skin[i] in findSkinBitmaps holds the
// file of face i.
constexpr std::array<std::string_view, kSkinFaceCount> kSkinFiles{
    "Background.bmp", "Start.bmp", "Start_d.bmp", "Exit_btn.bmp", "Exit.bmp", "Exit_mo.bmp"};

struct StartupValue {
    UiKey key;
    std::string_view text;
    int32_t number;
};

// Keys not listed keep the "" and 0 of a fresh UiSettings; text keys carry an unused 0 and number
// keys an unused "". The colour 255, 255, 0 makes messageColor yellow.
constexpr std::array<StartupValue, 10> kStartup{{
    {UiKey::ISPStartMSG, "Start program", 0},
    {UiKey::ISPSuccessMSG, "Program successfully", 0},
    {UiKey::ISPFailMSG, "Program fail", 0},
    {UiKey::StartButtonString, "Start", 0},
    {UiKey::DeviceButtonString, "Get Device Info", 0},
    {UiKey::ISPMSGFontColorR, "", 255},
    {UiKey::ISPMSGFontColorG, "", 255},
    {UiKey::ISPMSGFontColorB, "", 0},
    {UiKey::ISPMSGFontColorSize, "", 25},
    {UiKey::CheckBootLoaderID, "", 1},
}};

// Keeps only the low eight bits, so an out-of-range value wraps rather than clamps: 300 gives 44,
// 256 gives 0, -1 gives 255.
uint8_t lowByte(int32_t value) {
    return static_cast<uint8_t>(value & 0xFF);
}

}  // namespace

const std::array<UiKeyInfo, kUiKeyCount>& uiKeyTable() {
    return kKeys;
}

Rgb UiSettings::messageColor() const {
    return {lowByte(numberOf(UiKey::ISPMSGFontColorR)), lowByte(numberOf(UiKey::ISPMSGFontColorG)),
            lowByte(numberOf(UiKey::ISPMSGFontColorB))};
}

bool UiSettings::closesAfter(bool success) const {
    switch (numberOf(UiKey::CloseSetting)) {
        case 0:
            return true;
        case 1:
            return success;
        case 2:
            return !success;
        default:
            return false;
    }
}

// The number is cut to its low 32 bits as unsigned before it is widened, so the result always lies
// in 0 to 4294967295.
int64_t UiSettings::curVersion() const {
    return static_cast<uint32_t>(leadingNumber(textOf(UiKey::CurVersion)).value_or(0));
}

// Only the listed keys are set; present stays all false, so isPresent reports every key absent
// here.
UiSettings startupUiSettings() {
    UiSettings settings;
    for (const StartupValue& v : kStartup) {
        const auto i = static_cast<std::size_t>(v.key);
        settings.text[i] = std::string(v.text);
        settings.number[i] = v.number;
    }
    return settings;
}

std::array<SkinBitmap, kSkinFaceCount> findSkinBitmaps(
    const std::filesystem::path& settingsFolder) {
    // Without a matching folder the exact spelling is used, so each bitmap path still names where
    // it was looked for.
    std::filesystem::path imageFolder = findNameNoCase(settingsFolder, "Image");
    if (imageFolder.empty()) imageFolder = settingsFolder / "Image";
    std::array<SkinBitmap, kSkinFaceCount> skin{};
    for (std::size_t i = 0; i < kSkinFaceCount; ++i) {
        skin[i].fileName = kSkinFiles[i];
        // A match that is not a regular file, such as a folder, or whose check fails into ec
        // counts as not found, and its path falls back to the expected spelling under imageFolder.
        const std::filesystem::path found = findNameNoCase(imageFolder, kSkinFiles[i]);
        std::error_code ec;
        skin[i].found = !found.empty() && std::filesystem::is_regular_file(found, ec);
        skin[i].path = skin[i].found ? found : imageFolder / kSkinFiles[i];
    }
    return skin;
}

UiSettings loadUiSettings(const std::filesystem::path& settingsFolder,
                          const std::filesystem::path& settingsFile) {
    return loadUiSettings(settingsFolder, IniFile::load(settingsFile));
}

UiSettings loadUiSettings(const std::filesystem::path& settingsFolder, const IniFile& ini) {
    UiSettings settings;
    for (const UiKeyInfo& info : kKeys) {
        const auto i = static_cast<std::size_t>(info.key);
        // Presence is kept apart because an absent key and one written as 0 or left empty read the
        // same.
        settings.present[i] = ini.hasKey(kUiSettingsSection, info.name);
        if (info.type == UiValueType::Text)
            settings.text[i] = ini.readString(kUiSettingsSection, info.name);
        else
            settings.number[i] = ini.readInt(kUiSettingsSection, info.name);
    }
    // The skin comes from settingsFolder, not from where the ini file lies; fromPackage marks
    // these values as a package's rather than the start-up ones.
    settings.skin = findSkinBitmaps(settingsFolder);
    settings.fromPackage = true;
    return settings;
}

}  // namespace kzisp
