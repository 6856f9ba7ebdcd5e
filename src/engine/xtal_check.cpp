#include "catalogue/chip_catalogue.h"
#include "engine/job_run.h"
#include "engine/programming_steps.h"

namespace kzisp {

bool xtalCheck(JobRun& run, uint8_t deviceByte6, uint8_t imageByte6) {
    // The mask is 16 bits in the layout table, but it selects bits of one byte.
    const auto mask = static_cast<uint8_t>(run.layout().xtalMask);
    if ((deviceByte6 & mask) == (imageByte6 & mask)) return true;
    const MessageBoxAnswer answer =
        run.messageBox("X'tal setting in code option does not match!! Do you want to continue?",
                       "Error", MessageBoxButtons::YesNo);
    if (answer == MessageBoxAnswer::Yes) return true;
    return run.fail("X'tal check", "the oscillator setting differs and the user declined");
}

}  // namespace kzisp
