// Whether the window can open at all. Qt without a display aborts with its own message about
// platform plugins; the program says instead what to do (run it in a desktop session, under
// xvfb-run or on Qt's offscreen platform, or use kzisp-cli) and ends with kExitNoDisplay.
#pragma once

#include <string>

namespace kzisp {

inline constexpr int kExitNoDisplay = 3;

// Read before Qt starts: why no window can open (nothing names a display or a Qt platform),
// or empty when something does.
std::string missingDisplayReason();

// What to print, with the reason first, when the window cannot open.
std::string noDisplayAdvice(const std::string& reason);

// Between these two calls (around the QApplication's construction) Qt's fatal failure to
// start its platform plugin prints the advice and ends the program with kExitNoDisplay.
void catchPlatformFailure();
void releasePlatformFailure();

}  // namespace kzisp
