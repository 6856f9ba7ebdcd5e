#include "desktop/windows_power_status.h"

#include <windows.h>

namespace kzisp {

int WindowsPowerStatus::acLineStatus() {
    SYSTEM_POWER_STATUS status{};
    if (!GetSystemPowerStatus(&status)) return 255;
    // Any other value is undocumented: unknown.
    return status.ACLineStatus <= 1 ? status.ACLineStatus : 255;
}

}  // namespace kzisp
