// The AC line status on Windows: GetSystemPowerStatus's ACLineStatus, which already speaks
// the same values (0 offline, 1 online, 255 unknown).
#pragma once

#include "desktop/desktop_services.h"

namespace kzisp {

class WindowsPowerStatus : public PowerStatus {
  public:
    int acLineStatus() override;
};

}  // namespace kzisp
