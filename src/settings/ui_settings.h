// The window's texts, colours and behaviour switches from UISettings.ini, and the six skin
// bitmaps beside it. Plain values: the controller and the window apply them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "settings/ini_file.h"

namespace kzisp {

// Every key of section "UISettings", in the order the file is read.
enum class UiKey : std::size_t {
    ISPTitle,
    ISPStartMSG,
    ISPSuccessMSG,
    ISPFailMSG,
    ISPMSGFontColorR,
    ISPMSGFontColorG,
    ISPMSGFontColorB,
    ISPMSGFontColorSize,
    ISPWarningMSG,
    ISPWarningMSG2,
    ISPFWUpdatedMsg,
    StartButtonString,
    DeviceButtonString,
    ISPProgramText,
    DeviceConnectText,
    DeviceDisconnectText,
    ProgramOneTime,
    CloseSetting,
    CurVersion,
    ACPowerCheck,
    ACPowerCheckWarningMsg,
    CheckDeviceCmd,
    CheckBootLoaderID,
    DeviceChangeCheck,
    ShowMessageBox,
};
inline constexpr std::size_t kUiKeyCount = 25;

enum class UiValueType { Text, Integer };

struct UiKeyInfo {
    UiKey key;
    std::string_view name;
    UiValueType type;
};

const std::array<UiKeyInfo, kUiKeyCount>& uiKeyTable();

inline constexpr std::string_view kUiSettingsSection = "UISettings";

enum class SkinFace : std::size_t {
    Background,
    Start,
    StartDisabled,
    ExitButton,
    Exit,
    ExitMouseOver
};
inline constexpr std::size_t kSkinFaceCount = 6;

struct SkinBitmap {
    std::string_view fileName;   // "Background.bmp" ...
    std::filesystem::path path;  // as found on disk, or where it was looked for
    bool found = false;
};

struct Rgb {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    bool operator==(const Rgb&) const = default;
};

struct UiSettings {
    // Raw values as read: the text of a text key (at most 259 characters), the number of
    // an integer key; an absent key reads as "" or 0.
    std::array<std::string, kUiKeyCount> text{};
    std::array<int32_t, kUiKeyCount> number{};
    std::array<bool, kUiKeyCount> present{};
    std::array<SkinBitmap, kSkinFaceCount> skin{};
    // Read from a settings package; false for the start-up values, which the window shows
    // in its own built-in skin.
    bool fromPackage = false;

    const std::string& textOf(UiKey key) const { return text[static_cast<std::size_t>(key)]; }
    int32_t numberOf(UiKey key) const { return number[static_cast<std::size_t>(key)]; }
    bool isPresent(UiKey key) const { return present[static_cast<std::size_t>(key)]; }

    // What the rest of the program acts on.
    Rgb messageColor() const;  // the low bytes of R, G and B
    int32_t messageFontHeight() const { return numberOf(UiKey::ISPMSGFontColorSize); }
    bool programOneTime() const { return numberOf(UiKey::ProgramOneTime) != 0; }
    // With ProgramOneTime on: whether the program closes after a result of this kind
    // (CloseSetting 0 both, 1 success only, 2 failure only, anything else never).
    bool closesAfter(bool success) const;
    // The number at the start of the text (leadingNumber: hexadecimal after "0x", decimal
    // otherwise, "0x0109 (v1.09)" is 265), 0 when there is none; taken as an unsigned
    // 32-bit value, as the device check compares it.
    int64_t curVersion() const;
    bool acPowerCheck() const { return numberOf(UiKey::ACPowerCheck) == 1; }
    bool checkBootLoaderId() const { return numberOf(UiKey::CheckBootLoaderID) != 0; }
    bool deviceChangeCheck() const { return numberOf(UiKey::DeviceChangeCheck) != 0; }
    bool showMessageBox() const { return numberOf(UiKey::ShowMessageBox) != 0; }
};

// The values the window holds before (or without) a settings package. ProgramOneTime,
// DeviceChangeCheck and ShowMessageBox have no start-up value of their own: off.
UiSettings startupUiSettings();

// Reads every key of the settings file (a missing file reads as all keys absent, which
// replaces the start-up values) and looks for the skin bitmaps in settingsFolder/Image,
// names matched without regard to case.
UiSettings loadUiSettings(const std::filesystem::path& settingsFolder,
                          const std::filesystem::path& settingsFile);
UiSettings loadUiSettings(const std::filesystem::path& settingsFolder, const IniFile& settingsFile);

std::array<SkinBitmap, kSkinFaceCount> findSkinBitmaps(const std::filesystem::path& settingsFolder);

}  // namespace kzisp
