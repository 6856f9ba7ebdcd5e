// The power source on Windows: GetSystemPowerStatus's ACLineStatus (0 offline, 1 online,
// 255 or anything else unknown).
#pragma once

#include "services/desktop_services.h"

namespace kzisp {

class WindowsPowerStatus : public PowerStatus {
  public:
    PowerSource powerSource() override;
};

}  // namespace kzisp
