// The look of the plain program, which carries no settings package: a background with a
// title band, and Start, Exit and close faces, drawn in code in the manner of the example
// package's skin. A settings package, when there is one, replaces all of it.
#pragma once

#include <QPixmap>
#include <QSize>

namespace kzisp {

struct BuiltInSkin {
    QPixmap background;
    QPixmap start;
    QPixmap startDisabled;
    QPixmap exit;
    QPixmap close;
    QPixmap closeHover;
};

// The faces at the sizes of the window and of its Start, Exit and close buttons.
BuiltInSkin drawBuiltInSkin(QSize window, QSize start, QSize exit, QSize close);

// Height of the title band at the top of the background, accent line included.
inline constexpr int kBuiltInTitleBand = 28;

}  // namespace kzisp
