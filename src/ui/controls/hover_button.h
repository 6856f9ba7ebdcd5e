// The flat skinned button: the mouse-over face while the mouse is over it, the normal
// face otherwise, and the ordinary click on release.
#pragma once

#include "ui/controls/skinned_button.h"

namespace kzisp {

class HoverButton : public SkinnedButton {
    Q_OBJECT

  public:
    explicit HoverButton(QWidget* parent = nullptr);
};

}  // namespace kzisp
