// The shipped program takes no pictures of itself: the scripted scenes (screenshot.cpp) go
// into kzisp-screenshots only, so here KZISP_SCREENSHOT is not even read.
#include "app/screenshot.h"

namespace kzisp {

void armScreenshot(UpdaterWindow&) {}

bool screenshotFailed() {
    return false;
}

}  // namespace kzisp
