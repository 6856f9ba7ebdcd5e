// Creates the Qt widget for one entry of the control table.
#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "ui/main_window/control_layout.h"

class QWidget;

namespace kzisp {

QWidget* createControl(const ControlSpec& spec, QWidget* parent);

// UTF-8 text to and from Qt.
QString toQString(std::string_view text);
std::string fromQString(const QString& text);

}  // namespace kzisp
