// Layouts are given in dialog units of the 8-point dialog font: 1.5 pixels across and
// 1.625 pixels down per unit.
#pragma once

#include <QRect>

namespace kzisp {

constexpr int dialogX(int units) {
    return (units * 3 + 1) / 2;
}
constexpr int dialogY(int units) {
    return (units * 13 + 4) / 8;
}

constexpr QRect dialogRect(int x, int y, int width, int height) {
    return QRect(dialogX(x), dialogY(y), dialogX(width), dialogY(height));
}

}  // namespace kzisp
