// Scripted pictures of the window for the documentation: KZISP_SCREENSHOT=FILE.png grabs
// the window once it is up and ends the program; with KZISP_SCREENSHOT_START=1 it presses
// Start first and grabs when the update has ended.
#pragma once

namespace kzisp {

class CKZM30110_ISPDlg;

// Arms the grab when KZISP_SCREENSHOT is set; does nothing otherwise.
void ArmScreenshot(CKZM30110_ISPDlg& dialog);

}  // namespace kzisp
