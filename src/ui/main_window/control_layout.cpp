#include "ui/main_window/control_layout.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace kzisp {

namespace {

using K = ControlKind;
using F = FontSlot;

constexpr Rgb kLightGrey{224, 224, 224};
constexpr Rgb kDimGrey{165, 165, 165};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kStageBlue{0, 0, 192};

constexpr ControlRect du(int x, int y, int w, int h) {
    return {x, y, w, h, false};
}
constexpr ControlRect px(int x, int y, int w, int h) {
    return {x, y, w, h, true};
}

// The developer controls keep their places; the user never sees most of them.
constexpr ControlSpec kControls[] = {
    {kIdTitle, K::TransparentLabel, "Static", du(19, 1, 297, 13), F::A, kLightGrey, true},
    {kIdMessage, K::CentredLabel, "ISP Program", du(25, 44, 304, 64), F::D, std::nullopt, true},
    {kIdWarning, K::TransparentLabel, "", du(18, 100, 337, 25), F::B, kLightGrey, true},
    {kIdWarning2, K::CentredLabel, "", du(18, 45, 333, 25), F::B, kLightGrey, true},
    {kIdProgress, K::ProgressBar, "", du(28, 126, 299, 11), F::None, std::nullopt, true},
    {kIdStart, K::PressActionButton, "", px(66, 235, 158, 33), F::C, kWhite, true},
    {kIdExit, K::PressActionButton, "", px(300, 235, 158, 33), F::None, std::nullopt, true},
    {kIdClose, K::HoverButton, "", px(506, 5, 16, 16), F::None, std::nullopt, true},
    {kIdLoadFile, K::HoverButton, "Load File", du(290, 16, 56, 16), F::A, std::nullopt, true},
    {kIdPassword, K::PasswordEdit, "", du(60, 20, 50, 12), F::None, std::nullopt, false, 8},
    {kIdPasswordLabel, K::Label, "Password", du(20, 22, 38, 10), F::A, std::nullopt, false},
    {kIdVid, K::Edit, "", du(140, 20, 30, 12), F::None, std::nullopt, false, 4},
    {kIdPid, K::Edit, "", du(200, 20, 30, 12), F::None, std::nullopt, false, 4},
    {kIdVidLabel, K::Label, "VID", du(120, 22, 18, 10), F::A, std::nullopt, false},
    {kIdPidLabel, K::Label, "PID", du(180, 22, 18, 10), F::A, std::nullopt, false},
    {kIdIspDevice, K::Radio, "BRENOK ISP Device", du(20, 34, 80, 10), F::None, std::nullopt, false},
    {kIdCustomerDevice, K::Radio, "Customer Device", du(110, 34, 80, 10), F::None, std::nullopt,
     false},
    {kIdStage, K::ColorLabel, "Chip Erasing", du(28, 112, 120, 12), F::B, kStageBlue, false},
    {kIdLog, K::ListBox, "", du(200, 140, 150, 36), F::C, std::nullopt, false},
    {kIdVersionLabel, K::SingleLineLabel, "Ver", du(260, 168, 90, 10), F::None, std::nullopt,
     false},
    {kIdChipNameLabel, K::Label, "Chip Name :", du(20, 140, 120, 10), F::None, std::nullopt, false},
    {kIdChecksumLabel, K::Label, "QFW Check Sum :", du(20, 151, 120, 10), F::None, std::nullopt,
     false},
    {kIdBuildTimeLabel, K::Label, "Build Time :", du(20, 162, 120, 10), F::None, std::nullopt,
     false},
    {kIdEnableRollingCode, K::CheckBox, "Enable Rolling Code", du(240, 34, 100, 10), F::A,
     std::nullopt, false},
    {kIdSetRollingCode, K::HoverButton, "Set Rolling Code", du(240, 46, 100, 16), F::A,
     std::nullopt, false},
    {kIdCodeSecurityGroup, K::GroupBox, "Code Security", du(240, 64, 110, 30), F::A, std::nullopt,
     false},
    {kIdCs0, K::Radio, "CS0", du(246, 76, 24, 10), F::A, std::nullopt, false},
    {kIdCs1, K::Radio, "CS1", du(272, 76, 24, 10), F::A, std::nullopt, false},
    {kIdCs2, K::Radio, "CS2", du(298, 76, 24, 10), F::A, std::nullopt, false},
    {kIdCs3, K::Radio, "CS3", du(324, 76, 24, 10), F::A, std::nullopt, false},
    {kIdDeviceInfo, K::HoverButton, "", px(30, 112, 158, 33), F::A, kWhite, false},
    {kIdInfoVidLabel, K::TransparentLabel, "VID:", du(140, 70, 20, 10), F::A, kDimGrey, false},
    {kIdInfoPidLabel, K::TransparentLabel, "PID:", du(140, 82, 20, 10), F::A, kDimGrey, false},
    {kIdInfoRevLabel, K::TransparentLabel, "REV:", du(140, 94, 20, 10), F::A, kDimGrey, false},
    {kIdInfoVid, K::ReadOnlyEdit, "", du(162, 69, 40, 11), F::A, std::nullopt, false},
    {kIdInfoPid, K::ReadOnlyEdit, "", du(162, 81, 40, 11), F::A, std::nullopt, false},
    {kIdInfoRev, K::ReadOnlyEdit, "", du(162, 93, 40, 11), F::A, std::nullopt, false},
    {1003, K::PushButton, "Test Button", du(300, 150, 50, 14), F::None, std::nullopt, false},
    {1021, K::CheckBox, "Enable Encryption", du(240, 100, 100, 10), F::None, std::nullopt, false},
    {kIdButton1, K::PushButton, "Button1", du(300, 110, 50, 14), F::None, std::nullopt, false},
    {kIdButton2, K::PushButton, "Button2", du(300, 130, 50, 14), F::None, std::nullopt, false},
};

}  // namespace

std::span<const ControlSpec> mainWindowControls() {
    return kControls;
}

const ControlSpec* findControlSpec(int id) {
    const auto it = std::find_if(std::begin(kControls), std::end(kControls),
                                 [id](const ControlSpec& c) { return c.id == id; });
    return it == std::end(kControls) ? nullptr : &*it;
}

PixelRect toPixels(const ControlRect& r) {
    if (r.pixels) return {r.x, r.y, r.width, r.height};
    const auto h = [](int units) { return static_cast<int>(std::lround(units * 1.5)); };
    const auto v = [](int units) { return static_cast<int>(std::lround(units * 1.625)); };
    return {h(r.x), v(r.y), h(r.width), v(r.height)};
}

}  // namespace kzisp
