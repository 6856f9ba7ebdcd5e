// Scripted pictures of the window and its dialogs for the documentation (never used by a
// person at the keyboard), in the kzisp-screenshots program that a build with
// -DKZISP_SCREENSHOTS=ON adds; the shipped kzisp has an ArmScreenshot that does nothing
// (no_screenshot.cpp). KZISP_SCREENSHOT=FILE.png arms it; KZISP_SCREENSHOT_SCENE picks
// what is pictured, driving the window the way an operator would:
//   idle          the window once it is up (the default)
//   progress      Start pressed, grabbed with the bar part way
//   result        Start pressed, grabbed when the result is shown (KZISP_SCREENSHOT_START=1
//                 means the same)
//   device-list   Start pressed with several devices attached: the device list
//   chip-list     Load File: the chip list with KZISP_SCREENSHOT_CHIP clicked
//   rolling-code  Load File with KZISP_SCREENSHOT_CHIP and KZISP_SCREENSHOT_FILE, then Set
//                 Rolling Code: the rolling-code dialog
//   about         the About box
// Message boxes are answered OK. The program ends after the grab; when the expected
// window never comes (or a step cannot be taken) it ends at once without a picture, says
// why on stderr, and exits with code 1.
#pragma once

namespace kzisp {

class UpdaterWindow;

// Arms the grab when KZISP_SCREENSHOT is set; does nothing otherwise, and never in kzisp.
void armScreenshot(UpdaterWindow& window);

// After the window has ended: whether an armed scene failed or ended without its picture.
bool screenshotFailed();

}  // namespace kzisp
