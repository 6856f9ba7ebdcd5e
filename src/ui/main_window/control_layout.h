// The controls of the main window as data: what each one is, where it sits, how it is
// dressed and whether it shows after start-up. The window builds itself from this table.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "settings/ui_settings.h"

namespace kzisp {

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
    std::string_view text;  // template text
    ControlRect rect;
    FontSlot font;
    std::optional<Rgb> color;  // text colour; the message line's comes from the settings
    bool visible;              // after start-up
    int maxLength = 0;         // edits: 0 for no limit
};

// Every control, in creation (tab) order.
std::span<const ControlSpec> MainWindowControls();

// The entry of `id`, or null.
const ControlSpec* FindControlSpec(int id);

// The rectangle in client pixels.
struct PixelRect {
    int x;
    int y;
    int width;
    int height;
    bool operator==(const PixelRect&) const = default;
};
PixelRect ToPixels(const ControlRect& rect);

inline constexpr int kWindowWidth = 533;
inline constexpr int kWindowHeight = 293;

}  // namespace kzisp
