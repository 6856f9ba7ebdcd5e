// The application object: sets up the HID backend (real or simulated), the clock, the
// desktop bus, the device monitor and the embedded package, then runs the main window.
#pragma once

namespace kzisp {

class UpdaterApp {
  public:
    // Runs the whole program until its window has ended; the process's exit code.
    int run();
};

}  // namespace kzisp
