// The skin: fonts A-D, the face bitmaps with magenta shown through, colours and the
// places of the skinned buttons.
#include <QAbstractButton>
#include <QBitmap>
#include <QIcon>

#include "ui/main_window/ckzm30110_ispdlg.h"
#include "ui/main_window/control_factory.h"

namespace kzisp {

namespace {

// Far above anything a window of this size can show; a wild setting stays drawable.
constexpr int kMaxFontHeight = 200;

QFont MakeFont(int height, int weight) {
    QFont font;
    // Height 0 means the default size, a negative one the character height.
    if (height != 0) font.setPixelSize(std::min(std::abs(height), kMaxFontHeight));
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

QPixmap LoadFace(const SkinBitmap& bitmap) {
    if (!bitmap.found) return {};
    QPixmap face(ToQString(bitmap.path.string()));
    if (!face.isNull()) face.setMask(face.createMaskFromColor(QColor(255, 0, 255)));
    return face;
}

void SetFace(QWidget* widget, const QPixmap& face, const QPixmap& disabled) {
    auto* button = qobject_cast<QAbstractButton*>(widget);
    if (button == nullptr || face.isNull()) return;
    QIcon icon(face);
    if (!disabled.isNull()) icon.addPixmap(disabled, QIcon::Disabled);
    button->setIcon(icon);
    button->setIconSize(button->size());
}

const SkinBitmap& Face(const UiSettings& settings, SkinFace face) {
    return settings.skin[static_cast<std::size_t>(face)];
}

}  // namespace

void CKZM30110_ISPDlg::applySkin(const UiSettings& settings) {
    fonts_[FontSlot::A] = MakeFont(18, 400);
    fonts_[FontSlot::B] = MakeFont(15, 700);
    fonts_[FontSlot::C] = MakeFont(20, 700);
    fonts_[FontSlot::D] = MakeFont(settings.messageFontHeight(), 700);
    for (const ControlSpec& spec : MainWindowControls()) {
        QWidget* widget = control(spec.id);
        if (spec.font != FontSlot::None) widget->setFont(fonts_[spec.font]);
        if (spec.color) setTextColor(spec.id, *spec.color);
        const PixelRect r = ToPixels(spec.rect);
        widget->setGeometry(r.x, r.y, r.width, r.height);
    }
    setTextColor(kIdMessage, settings.messageColor());
    setWindowTitle(ToQString(settings.textOf(UiKey::ISPTitle)));
    applySkinFaces(settings);
    update();
}

void CKZM30110_ISPDlg::applySkinFaces(const UiSettings& settings) {
    background_ = QPixmap();
    if (Face(settings, SkinFace::Background).found)
        background_.load(ToQString(Face(settings, SkinFace::Background).path.string()));
    SetFace(control(kIdStart), LoadFace(Face(settings, SkinFace::Start)),
            LoadFace(Face(settings, SkinFace::StartDisabled)));
    const QPixmap exitFace = LoadFace(Face(settings, SkinFace::ExitButton));
    SetFace(control(kIdExit), exitFace, exitFace);
    closeFace_ = LoadFace(Face(settings, SkinFace::Exit));
    closeHoverFace_ = LoadFace(Face(settings, SkinFace::ExitMouseOver));
    SetFace(control(kIdClose), closeFace_, closeFace_);
}

}  // namespace kzisp
