// Layouts are given in dialog units of the dialog's font: a quarter of its average character
// width across and an eighth of its character height down. The About box and the
// rolling-code dialog use the 8-point font (6 × 13 pixels: 1.5 and 1.625 pixels per unit),
// the device and chip lists the 10-point one (7 × 16 pixels: 1.75 and 2 pixels per unit).
#pragma once

#include <QFont>
#include <QRect>

namespace kzisp {

struct DialogFont {
    int charWidth;
    int charHeight;
    int pointSize;
};
inline constexpr DialogFont kDialogFont8{6, 13, 8};
inline constexpr DialogFont kDialogFont10{7, 16, 10};

// Rounded to the nearest pixel, halves up.
constexpr int dialogX(int units, DialogFont font = kDialogFont8) {
    return (units * font.charWidth + 2) / 4;
}
constexpr int dialogY(int units, DialogFont font = kDialogFont8) {
    return (units * font.charHeight + 4) / 8;
}

constexpr QRect dialogRect(int x, int y, int width, int height, DialogFont font = kDialogFont8) {
    return QRect(dialogX(x, font), dialogY(y, font), dialogX(width, font), dialogY(height, font));
}

// `base` at the dialog font's size.
inline QFont dialogFont(QFont base, DialogFont font = kDialogFont10) {
    base.setPointSize(font.pointSize);
    return base;
}

}  // namespace kzisp
