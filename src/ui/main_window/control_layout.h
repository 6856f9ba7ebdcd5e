// The controls of the main window as data: what each one is, where it sits, how it is
// dressed and whether it shows after start-up. The window builds itself from this table.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "settings/ui_settings.h"

namespace kzisp {

// The controls of the main window by their resource IDs, which skins and settings use.
enum ControlId : int {
    kIdClose = 1,
    kIdLoadFile = 1000,
    kIdStart = 1002,
    kIdIspDevice = 1004,
    kIdCustomerDevice = 1005,
    kIdVid = 1006,
    kIdPid = 1007,
    kIdProgress = 1008,
    kIdLog = 1009,
    kIdStage = 1010,
    kIdDeviceInfo = 1011,
    kIdExit = 1012,
    kIdPassword = 1017,
    kIdVersionLabel = 1023,
    kIdPasswordLabel = 1024,
    kIdVidLabel = 1025,
    kIdPidLabel = 1026,
    kIdChipNameLabel = 1027,
    kIdChecksumLabel = 1028,
    kIdBuildTimeLabel = 1029,
    kIdEnableRollingCode = 1039,
    kIdSetRollingCode = 1040,
    kIdCs0 = 1042,
    kIdCs1 = 1043,
    kIdCs2 = 1044,
    kIdCs3 = 1045,
    kIdCodeSecurityGroup = 1046,
    kIdInfoVid = 1063,
    kIdInfoPid = 1064,
    kIdInfoRev = 1065,
    kIdInfoVidLabel = 1066,
    kIdInfoPidLabel = 1067,
    kIdInfoRevLabel = 1068,
    kIdTitle = 1069,
    kIdMessage = 1070,
    kIdWarning = 1071,
    kIdButton1 = 1072,
    kIdWarning2 = 1073,
    kIdButton2 = 1074,
};

// The code security choice, CS0 to CS3 by level.
inline constexpr std::array<int, 4> kSecurityLevelControls{kIdCs0, kIdCs1, kIdCs2, kIdCs3};

enum class ControlKind {
    TransparentLabel,
    CentredLabel,  // transparent, centred
    Label,
    ColorLabel,
    ProgressBar,
    PressActionButton,  // skinned faces, fires on the press
    HoverButton,        // skinned or icon faces, hover face, fires on release
    SingleLineLabel,
    PushButton,
    Edit,
    PasswordEdit,
    ReadOnlyEdit,
    Radio,
    CheckBox,
    GroupBox,
    ListBox,
};

// Fonts A-D of the window; None keeps the dialog font.
enum class FontSlot { None, A, B, C, D };

// A rectangle either in dialog units (x 1.5 px, y 1.625 px per unit) or in pixels.
struct ControlRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool pixels = false;
};

struct ControlSpec {
    int id;
    ControlKind kind;
    std::string_view text;  // text at creation
    ControlRect rect;
    FontSlot font;
    std::optional<Rgb> color;  // text colour; the message line's comes from the settings
    bool visible;              // after start-up
    int maxLength = 0;         // edits: 0 for no limit
};

// Every control, in creation (tab) order.
std::span<const ControlSpec> mainWindowControls();

// The entry of `id`, or null.
const ControlSpec* findControlSpec(int id);

// The rectangle in client pixels.
struct PixelRect {
    int x;
    int y;
    int width;
    int height;
    bool operator==(const PixelRect&) const = default;
};
PixelRect toPixels(const ControlRect& rect);

inline constexpr int kWindowWidth = 533;
inline constexpr int kWindowHeight = 293;

}  // namespace kzisp
