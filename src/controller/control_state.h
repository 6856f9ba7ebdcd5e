// What the window's update controls show: the stage label, and which entry controls take
// input. Start saves it and disables every control; the result brings the saved one back
// with the stage the run reached.
#pragma once

#include <optional>

#include "engine/job_host.h"

namespace kzisp {

struct ControlState {
    UpdateStage stage = UpdateStage::ChipErasing;
    bool imageLoaded = false;  // firmware is in the buffer: the rolling-code controls may work
    bool loadFileEnabled = false;
    bool passwordEnabled = false;
    bool deviceTypeEnabled = false;  // the ISP device / customer device choice
    bool deviceIdsEnabled = false;   // the VID and PID edits
    bool operator==(const ControlState&) const = default;
};

// After start-up: "ISP Program", no image, every entry control enabled.
inline constexpr ControlState kStartupControls{
    UpdateStage::IspProgram, false, true, true, true, true};

// What a finished run hands back to the window: its outcome, and the stage the controls show
// from now on (none when the run never entered a stage that sticks).
struct UpdateResult {
    bool success = false;
    std::optional<UpdateStage> stage;
};

}  // namespace kzisp
