// Layouts are given in dialog units of the 8-point dialog font: 1.5 pixels across and
// 1.625 pixels down per unit.
#pragma once

#include <QRect>

namespace kzisp {

constexpr int DialogX(int units) {
    return (units * 3 + 1) / 2;
}
constexpr int DialogY(int units) {
    return (units * 13 + 4) / 8;
}

constexpr QRect DialogRect(int x, int y, int width, int height) {
    return QRect(DialogX(x), DialogY(y), DialogX(width), DialogY(height));
}

}  // namespace kzisp
