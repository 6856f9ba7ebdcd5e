/*
 * Holds the main window's control table: one entry per control with its numeric id, widget kind,
 * initial text, rectangle, font slot, optional text colour, initial visibility and, for edits, a
 * maximum length. Only the title, message, both warnings, progress bar, Start, Exit, close and
 * Load File entries start visible. Rectangles are given either in dialog units of the 8-point font
 * or in raw pixels, and toPixels converts them. mainWindowControls and controlSpec give read
 * access to the table.
 */
#include "ui/main_window/control_layout.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace kzisp {

namespace {

using K = ControlKind;
using F = FontSlot;

// These are the text colours for the entries: light grey for the title and warnings, dim grey for
// the info captions, white for Start and Device Info, and blue for the stage.
constexpr Rgb kLightGrey{224, 224, 224};
constexpr Rgb kDimGrey{165, 165, 165};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kStageBlue{0, 0, 192};

// du marks a rectangle in dialog units to be scaled; px marks a pixel rectangle used as it is, as
// for the Start, Exit, close and Device Info buttons.
constexpr ControlRect du(int x, int y, int w, int h) {
    return {x, y, w, h, false};
}
constexpr ControlRect px(int x, int y, int w, int h) {
    return {x, y, w, h, true};
}

// The developer controls keep their places; the user never sees most of them. Every
// control has exactly one entry (the tests hold the table to that).
constexpr ControlSpec kControls[] = {
    {Control::Title, 1069, K::TransparentLabel, "Static", du(19, 1, 297, 13), F::A, kLightGrey,
     true},
    {Control::Message, 1070, K::CentredLabel, "ISP Program", du(25, 44, 304, 64), F::D,
     std::nullopt, true},
    {Control::Warning, 1071, K::TransparentLabel, "", du(18, 100, 337, 25), F::B, kLightGrey, true},
    {Control::Warning2, 1073, K::CentredLabel, "", du(18, 45, 333, 25), F::B, kLightGrey, true},
    {Control::Progress, 1008, K::ProgressBar, "", du(28, 126, 299, 11), F::None, std::nullopt,
     true},
    {Control::Start, 1002, K::PressActionButton, "", px(66, 235, 158, 33), F::C, kWhite, true},
    {Control::Exit, 1012, K::PressActionButton, "", px(300, 235, 158, 33), F::None, std::nullopt,
     true},
    {Control::Close, 1, K::HoverButton, "", px(506, 5, 16, 16), F::None, std::nullopt, true},
    {Control::LoadFile, 1000, K::HoverButton, "Load File", du(290, 16, 56, 16), F::A, std::nullopt,
     true},
    {Control::Password, 1017, K::PasswordEdit, "", du(60, 20, 50, 12), F::None, std::nullopt, false,
     8},
    {Control::PasswordLabel, 1024, K::Label, "Password", du(20, 22, 38, 10), F::A, std::nullopt,
     false},
    {Control::Vid, 1006, K::Edit, "", du(140, 20, 30, 12), F::None, std::nullopt, false, 4},
    {Control::Pid, 1007, K::Edit, "", du(200, 20, 30, 12), F::None, std::nullopt, false, 4},
    {Control::VidLabel, 1025, K::Label, "VID", du(120, 22, 18, 10), F::A, std::nullopt, false},
    {Control::PidLabel, 1026, K::Label, "PID", du(180, 22, 18, 10), F::A, std::nullopt, false},
    {Control::IspDevice, 1004, K::Radio, "BRENOK ISP Device", du(20, 34, 80, 10), F::None,
     std::nullopt, false},
    {Control::CustomerDevice, 1005, K::Radio, "Customer Device", du(110, 34, 80, 10), F::None,
     std::nullopt, false},
    {Control::Stage, 1010, K::ColorLabel, "Chip Erasing", du(28, 112, 120, 12), F::B, kStageBlue,
     false},
    {Control::Log, 1009, K::ListBox, "", du(200, 140, 150, 36), F::C, std::nullopt, false},
    {Control::VersionLabel, 1023, K::SingleLineLabel, "Ver", du(260, 168, 90, 10), F::None,
     std::nullopt, false},
    {Control::ChipNameLabel, 1027, K::Label, "Chip Name :", du(20, 140, 120, 10), F::None,
     std::nullopt, false},
    {Control::ChecksumLabel, 1028, K::Label, "QFW Check Sum :", du(20, 151, 120, 10), F::None,
     std::nullopt, false},
    {Control::BuildTimeLabel, 1029, K::Label, "Build Time :", du(20, 162, 120, 10), F::None,
     std::nullopt, false},
    {Control::EnableRollingCode, 1039, K::CheckBox, "Enable Rolling Code", du(240, 34, 100, 10),
     F::A, std::nullopt, false},
    {Control::SetRollingCode, 1040, K::HoverButton, "Set Rolling Code", du(240, 46, 100, 16), F::A,
     std::nullopt, false},
    {Control::CodeSecurityGroup, 1046, K::GroupBox, "Code Security", du(240, 64, 110, 30), F::A,
     std::nullopt, false},
    {Control::Cs0, 1042, K::Radio, "CS0", du(246, 76, 24, 10), F::A, std::nullopt, false},
    {Control::Cs1, 1043, K::Radio, "CS1", du(272, 76, 24, 10), F::A, std::nullopt, false},
    {Control::Cs2, 1044, K::Radio, "CS2", du(298, 76, 24, 10), F::A, std::nullopt, false},
    {Control::Cs3, 1045, K::Radio, "CS3", du(324, 76, 24, 10), F::A, std::nullopt, false},
    {Control::DeviceInfo, 1011, K::HoverButton, "", px(30, 112, 158, 33), F::A, kWhite, false},
    {Control::InfoVidLabel, 1066, K::TransparentLabel, "VID:", du(140, 70, 20, 10), F::A, kDimGrey,
     false},
    {Control::InfoPidLabel, 1067, K::TransparentLabel, "PID:", du(140, 82, 20, 10), F::A, kDimGrey,
     false},
    {Control::InfoRevLabel, 1068, K::TransparentLabel, "REV:", du(140, 94, 20, 10), F::A, kDimGrey,
     false},
    {Control::InfoVid, 1063, K::ReadOnlyEdit, "", du(162, 69, 40, 11), F::A, std::nullopt, false},
    {Control::InfoPid, 1064, K::ReadOnlyEdit, "", du(162, 81, 40, 11), F::A, std::nullopt, false},
    {Control::InfoRev, 1065, K::ReadOnlyEdit, "", du(162, 93, 40, 11), F::A, std::nullopt, false},
    {Control::TestButton, 1003, K::PushButton, "Test Button", du(300, 150, 50, 14), F::None,
     std::nullopt, false},
    {Control::EnableEncryption, 1021, K::CheckBox, "Enable Encryption", du(240, 100, 100, 10),
     F::None, std::nullopt, false},
    {Control::Button1, 1072, K::PushButton, "Button1", du(300, 110, 50, 14), F::None, std::nullopt,
     false},
    {Control::Button2, 1074, K::PushButton, "Button2", du(300, 130, 50, 14), F::None, std::nullopt,
     false},
};

}  // namespace

// The span views the static table, so it stays valid for the whole run and lists the entries in
// table order.
std::span<const ControlSpec> mainWindowControls() {
    return kControls;
}

// A linear search over the table that returns the first entry whose control matches.
const ControlSpec& controlSpec(Control control) {
    return *std::find_if(std::begin(kControls), std::end(kControls),
                         [control](const ControlSpec& c) { return c.control == control; });
}

// Dialog units scale by 1.5 across and 1.625 down, which is the 8-point font's 6 × 13 pixel
// character divided by 4 and 8. lround rounds halves away from zero, so the progress bar's du(28,
// 126, 299, 11) becomes 42, 205 (from 204.75), 449 (from 448.5) and 18 (from 17.875).
PixelRect toPixels(const ControlRect& r) {
    if (r.pixels) return {r.x, r.y, r.width, r.height};
    // Each of the four values is rounded on its own, so a right or bottom edge comes from the
    // rounded position plus the rounded size, not from scaling their sum.
    const auto h = [](int units) { return static_cast<int>(std::lround(units * 1.5)); };
    const auto v = [](int units) { return static_cast<int>(std::lround(units * 1.625)); };
    return {h(r.x), v(r.y), h(r.width), v(r.height)};
}

}  // namespace kzisp
