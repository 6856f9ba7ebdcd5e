// The skin: fonts A-D, the face bitmaps with magenta shown through, colours and the
// places of the skinned buttons.
#include <QFontMetricsF>
#include <QImage>
#include <algorithm>
#include <cstdlib>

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
        QWidget* widget = control(spec.id);
        if (spec.font != FontSlot::None) widget->setFont(fonts_[spec.font]);
        if (spec.color) setTextColor(spec.id, *spec.color);
        const PixelRect r = toPixels(spec.rect);
        widget->setGeometry(r.x, r.y, r.width, r.height);
    }
    setTextColor(kIdMessage, settings.messageColor());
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

    auto* start = static_cast<PressActionButton*>(control(kIdStart));
    const QImage startFace = loadFace(settings, SkinFace::Start);
    start->setBitmaps(startFace, kMagenta, startFace, kMagenta);
    start->setDisabledBitmap(loadFace(settings, SkinFace::StartDisabled), kMagenta);
    start->setPlainLabel(toQString(settings.textOf(UiKey::StartButtonString)));

    auto* exit = static_cast<PressActionButton*>(control(kIdExit));
    const QImage exitFace = loadFace(settings, SkinFace::ExitButton);
    exit->setBitmaps(exitFace, kMagenta, exitFace, kMagenta);
    exit->setDisabledBitmap(exitFace, kMagenta);
    exit->setPlainLabel(QStringLiteral("Exit"));

    auto* close = static_cast<HoverButton*>(control(kIdClose));
    close->setBitmaps(loadFace(settings, SkinFace::ExitMouseOver), kMagenta,
                      loadFace(settings, SkinFace::Exit), kMagenta);

    showBackgroundAroundFaces();
}

// Around the faces the window's own background shows, in every state.
void UpdaterWindow::showBackgroundAroundFaces() {
    for (int id : {kIdStart, kIdExit, kIdClose}) {
        auto* button = static_cast<SkinnedButton*>(control(id));
        for (int slot : {kColorBkIn, kColorBkOut, kColorBkFocus})
            button->setColor(slot, QColor(Qt::transparent));
    }
}

// Without a package: the program's name and version in the title band, the drawn faces with
// their words on them, and Load File as a light icon button beside the title band.
void UpdaterWindow::applyBuiltInSkin(const UiSettings& settings) {
    setTitle(std::string(kProgramName) + " " + programVersionText());
    const BuiltInSkin skin = drawBuiltInSkin(size(), control(kIdStart)->size(),
                                             control(kIdExit)->size(), control(kIdClose)->size());
    background_ = skin.background;

    auto* start = static_cast<PressActionButton*>(control(kIdStart));
    start->setFaces(skin.start, skin.start);
    start->setDisabledFace(skin.startDisabled);
    start->setText(toQString(settings.textOf(UiKey::StartButtonString)));
    auto* exit = static_cast<PressActionButton*>(control(kIdExit));
    exit->setFaces(skin.exit, skin.exit);
    exit->setDisabledFace(skin.exit);
    exit->setText(QStringLiteral("Exit"));
    exit->setFont(fonts_[FontSlot::C]);
    setTextColor(kIdExit, kBuiltInText);
    static_cast<HoverButton*>(control(kIdClose))->setFaces(skin.closeHover, skin.close);
    showBackgroundAroundFaces();

    auto* loadFile = static_cast<HoverButton*>(control(kIdLoadFile));
    loadFile->setGeometry(kBuiltInLoadFile);
    loadFile->setColor(kColorBkOut, QColor(Qt::transparent));
    loadFile->setColor(kColorBkFocus, QColor(Qt::transparent));
    loadFile->setColor(kColorBkIn, QColor(255, 255, 255, 40));
    for (int slot : {kColorFgIn, kColorFgOut, kColorFgFocus})
        loadFile->setColor(slot, kBuiltInLightText);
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
        QWidget* widget = control(spec.id);
        QPalette palette = widget->palette();
        palette.setColor(QPalette::WindowText, kBuiltInLightText);
        widget->setPalette(palette);
    }
}

}  // namespace kzisp
