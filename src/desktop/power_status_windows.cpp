/*
 * Maps the Windows power status to a PowerSource: AC line flag 0 is Battery, 1 is Mains, and a
 * failed query or any other flag is Unknown.
 */
#include "desktop/power_status_windows.h"

#include <windows.h>

namespace kzisp {

PowerSource WindowsPowerStatus::powerSource() {
    SYSTEM_POWER_STATUS status{};
    if (!GetSystemPowerStatus(&status)) return PowerSource::Unknown;
    switch (status.ACLineStatus) {
        case 0:
            return PowerSource::Battery;
        case 1:
            return PowerSource::Mains;
        default:  // 255 unknown; any other value is undocumented
            return PowerSource::Unknown;
    }
}

}  // namespace kzisp
