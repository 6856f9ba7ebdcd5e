// The program's icon, drawn in code so that the window, the About box and the desktop
// entry's PNG all come from one picture and no image file has to travel with the program.
#pragma once

#include <QIcon>
#include <QImage>

namespace kzisp {

// A chip with a downward arrow on it (firmware going in), `size` × `size` pixels on a
// transparent background; sizes below 16 are drawn at 16.
QImage drawAppIcon(int size);

// The icon at the sizes window managers and task bars ask for.
QIcon appIcon();

}  // namespace kzisp
