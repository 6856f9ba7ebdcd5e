// The application object: sets up the HID backend (real or simulated), the clock, the
// desktop bus, the device monitor and the embedded package, then runs the main window.
#pragma once

namespace kzisp {

class CKZM30110_ISPApp {
  public:
    // Runs the whole program; the process's exit code is exitCode() afterwards. Returns
    // false, as the program ends when its window has ended.
    bool InitInstance();
    int exitCode() const { return exitCode_; }

  private:
    int exitCode_ = 0;
};

}  // namespace kzisp
