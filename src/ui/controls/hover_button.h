// The flat skinned button: the mouse-over face while the mouse is over it, the normal
// face otherwise, and the ordinary click on release.
#pragma once

#include <QIcon>

#include "ui/controls/skinned_button.h"

namespace kzisp {

class HoverButton : public SkinnedButton {
    Q_OBJECT

  public:
    explicit HoverButton(QWidget* parent = nullptr);

    // Icon faces: one for the mouse-over state and an optional one for the normal state.
    void setIcons(const QIcon& hover, const QIcon& normal = QIcon());
    // Resizes the button to its face, when it has one.
    void sizeToContent();

    bool isFlat() const { return true; }
};

}  // namespace kzisp
