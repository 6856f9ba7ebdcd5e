// The controls of the main window as data: what each one is, where it sits, how it is
// dressed and whether it shows after start-up. The window builds itself from this table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "settings/ui_settings.h"

namespace kzisp {

// The controls of the main window, by what they are. Skins and settings knew them by
// resource numbers; those stay data of the layout table (ControlSpec::resourceId).
enum class Control {
    Close,
    LoadFile,
    Start,
    TestButton,
    IspDevice,
    CustomerDevice,
    Vid,
    Pid,
    Progress,
    Log,
    Stage,
    DeviceInfo,
    Exit,
    Password,
    EnableEncryption,
    VersionLabel,
    PasswordLabel,
    VidLabel,
    PidLabel,
    ChipNameLabel,
    ChecksumLabel,
    BuildTimeLabel,
    EnableRollingCode,
    SetRollingCode,
    Cs0,
    Cs1,
    Cs2,
    Cs3,
    CodeSecurityGroup,
    InfoVid,
    InfoPid,
    InfoRev,
    InfoVidLabel,
    InfoPidLabel,
    InfoRevLabel,
    Title,
    Message,
    Warning,
    Button1,
    Warning2,
    Button2,
};
inline constexpr std::size_t kControlCount = 41;

// The code security choice, CS0 to CS3 by level.
inline constexpr std::array<Control, 4> kSecurityLevelControls{Control::Cs0, Control::Cs1,
                                                               Control::Cs2, Control::Cs3};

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
    Control control;
    int resourceId;  // the number the control had in the dialog resource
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

// The entry of `control`.
const ControlSpec& controlSpec(Control control);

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
