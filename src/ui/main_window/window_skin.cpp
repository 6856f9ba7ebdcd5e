// The skin: fonts A-D, the face bitmaps with magenta shown through, colours and the
// places of the skinned buttons.
#include <QFontMetricsF>
#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <initializer_list>

#include "files/version_text.h"
#include "ui/controls/hover_button.h"
#include "ui/controls/press_action_button.h"
#include "ui/main_window/built_in_skin.h"
#include "ui/main_window/control_factory.h"
#include "ui/main_window/updater_window.h"

namespace kzisp {

namespace {

// Far above anything a window of this size can show; a wild setting stays drawable.
constexpr int kMaxFontHeight = 200;
constexpr QRgb kMagenta = 0xFFFF00FF;
// The range QFont takes.
constexpr int kMinStretch = 1;
constexpr int kMaxStretch = 4000;
// Large enough that rounding in the face's metrics does not matter.
constexpr int kProbeEm = 100;
constexpr Rgb kBuiltInText{255, 255, 255};
const QColor kBuiltInLightText(224, 224, 224);
// Wide enough for the icon and its words in font A, right of the title line.
const QRect kBuiltInLoadFile(403, 31, 120, 28);

// A nonzero width is the average character width: the face is narrowed or widened to it,
// as the dialog fonts were, so text takes the room the layout gives it.
void setAverageWidth(QFont& font, int width) {
    if (width <= 0) return;
    const qreal natural = QFontMetricsF(font).averageCharWidth();
    if (natural <= 0) return;
    font.setStretch(std::clamp(qRound(100.0 * width / natural), kMinStretch, kMaxStretch));
}

// A positive height is the cell height (character plus internal leading), as the fonts are
// given; Qt sizes a font by its em, so the em that gives that cell comes from the face's own
// ascent and descent. Without it the glyphs come out some 15 % too tall.
int emForCellHeight(const QFont& face, int cellHeight) {
    QFont probe(face);
    probe.setPixelSize(kProbeEm);
    const QFontMetricsF metrics(probe);
    const qreal cell = metrics.ascent() + metrics.descent();
    if (cell <= 0) return cellHeight;
    return std::max(1, qRound(cellHeight * static_cast<qreal>(kProbeEm) / cell));
}

QFont makeFont(int height, int width, int weight) {
    QFont font;
    font.setWeight(static_cast<QFont::Weight>(weight));
    // Height 0 means the default size, a negative one the character (em) height.
    const int pixels = std::min(std::abs(height), kMaxFontHeight);
    if (height > 0) font.setPixelSize(emForCellHeight(font, pixels));
    if (height < 0) font.setPixelSize(pixels);
    setAverageWidth(font, width);
    return font;
}

QImage loadFace(const UiSettings& settings, SkinFace face) {
    const SkinBitmap& bitmap = settings.skin[static_cast<std::size_t>(face)];
    if (!bitmap.found) return {};
    return QImage(toQString(bitmap.path.string()));
}

}  // namespace

void UpdaterWindow::applySkin(const UiSettings& settings) {
    fonts_[FontSlot::A] = makeFont(18, 9, 400);
    fonts_[FontSlot::B] = makeFont(15, 8, 700);
    fonts_[FontSlot::C] = makeFont(20, 0, 700);
    fonts_[FontSlot::D] = makeFont(settings.messageFontHeight(), 0, 700);
    for (const ControlSpec& spec : mainWindowControls()) {
        QWidget* widget = control(spec.control);
        if (spec.font != FontSlot::None) widget->setFont(fonts_[spec.font]);
        if (spec.color) setTextColor(spec.control, *spec.color);
        const PixelRect r = toPixels(spec.rect);
        widget->setGeometry(r.x, r.y, r.width, r.height);
    }
    setTextColor(Control::Message, settings.messageColor());
    setWindowTitle(toQString(settings.textOf(UiKey::ISPTitle)));
    if (settings.fromPackage)
        applySkinFaces(settings);
    else
        applyBuiltInSkin(settings);
    update();
}

// A missing bitmap leaves that face empty; the button still works.
void UpdaterWindow::applySkinFaces(const UiSettings& settings) {
    const QImage background = loadFace(settings, SkinFace::Background);
    background_ = background.isNull() ? QPixmap() : QPixmap::fromImage(background);

    const QImage startFace = loadFace(settings, SkinFace::Start);
    start_->setBitmaps(startFace, kMagenta, startFace, kMagenta);
    start_->setDisabledBitmap(loadFace(settings, SkinFace::StartDisabled), kMagenta);
    start_->setPlainLabel(toQString(settings.textOf(UiKey::StartButtonString)));

    const QImage exitFace = loadFace(settings, SkinFace::ExitButton);
    exit_->setBitmaps(exitFace, kMagenta, exitFace, kMagenta);
    exit_->setDisabledBitmap(exitFace, kMagenta);
    exit_->setPlainLabel(QStringLiteral("Exit"));

    close_->setBitmaps(loadFace(settings, SkinFace::ExitMouseOver), kMagenta,
                       loadFace(settings, SkinFace::Exit), kMagenta);

    showBackgroundAroundFaces();
}

// Around the faces the window's own background shows, in every state.
void UpdaterWindow::showBackgroundAroundFaces() {
    for (SkinnedButton* button : std::initializer_list<SkinnedButton*>{start_, exit_, close_})
        button->setBackgroundColor(QColor(Qt::transparent));
}

// Without a package: the program's name and version in the title band, the drawn faces with
// their words on them, and Load File as a light icon button beside the title band.
void UpdaterWindow::applyBuiltInSkin(const UiSettings& settings) {
    setTitle(std::string(kProgramName) + " " + programVersionText());
    const BuiltInSkin skin = drawBuiltInSkin(size(), start_->size(), exit_->size(), close_->size());
    background_ = skin.background;

    start_->setFaces(skin.start, skin.start);
    start_->setDisabledFace(skin.startDisabled);
    start_->setText(toQString(settings.textOf(UiKey::StartButtonString)));
    exit_->setFaces(skin.exit, skin.exit);
    exit_->setDisabledFace(skin.exit);
    exit_->setText(QStringLiteral("Exit"));
    exit_->setFont(fonts_[FontSlot::C]);
    setTextColor(Control::Exit, kBuiltInText);
    close_->setFaces(skin.closeHover, skin.close);
    showBackgroundAroundFaces();

    loadFile_->setGeometry(kBuiltInLoadFile);
    loadFile_->setBackgroundColor(QColor(Qt::transparent));
    loadFile_->setColors(ButtonState::Hover, {QColor(255, 255, 255, 40), kBuiltInLightText});
    loadFile_->setTextColor(kBuiltInLightText);
    lightenPlainTexts();
}

// The labels, check boxes and radios that a loaded file brings out are drawn in the
// palette's text colour, which is meant for a light window: on the dark background they
// take the light one.
void UpdaterWindow::lightenPlainTexts() {
    for (const ControlSpec& spec : mainWindowControls()) {
        const ControlKind kind = spec.kind;
        if (kind != ControlKind::Label && kind != ControlKind::CheckBox &&
            kind != ControlKind::Radio && kind != ControlKind::GroupBox)
            continue;
        QWidget* widget = control(spec.control);
        QPalette palette = widget->palette();
        palette.setColor(QPalette::WindowText, kBuiltInLightText);
        widget->setPalette(palette);
    }
}

}  // namespace kzisp
