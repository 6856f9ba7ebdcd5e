#include "ui/controls/hover_button.h"

namespace kzisp {

HoverButton::HoverButton(QWidget* parent) : SkinnedButton(parent) {
    setFlat(true);
}

}  // namespace kzisp
