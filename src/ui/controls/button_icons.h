// The icons of the Load File and Set Rolling Code buttons, drawn in code like the program's
// own icon, so no image file has to travel with the program.
#pragma once

#include <QIcon>
#include <QImage>

namespace kzisp {

// A folder with a firmware page going into it; `size` × `size`, transparent background.
QImage drawLoadFileIcon(int size);
// A serial-number counter with a turning arrow: the number advanced after every chip.
QImage drawRollingCodeIcon(int size);

// The same pictures at the sizes a button asks for.
QIcon loadFileIcon();
QIcon rollingCodeIcon();

}  // namespace kzisp
