// Values of the settings file that hold no number where one is read. The profile reader
// takes each as 0 without a word; check-settings and the window's log name them.
#pragma once

#include <string>
#include <vector>

#include "settings/ini_file.h"

namespace kzisp {

// One line per such value, in reading order: the number keys of [UISettings], CurVersion,
// [SpecialPID] Count and the CodeSecurity of each listed device. Each names the key, the
// text as read and the 0 that was taken; an empty or absent value is not listed, as it
// reads as 0 by design.
std::vector<std::string> unreadableSettingValues(const IniFile& settings);

}  // namespace kzisp
