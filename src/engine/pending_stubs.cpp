// Temporary weak definitions so the engine links while its parts land one by one.
// Each real definition overrides its stub; this file goes once all have landed.
#include <array>

#include "engine/device_routines.h"
#include "engine/engine_state.h"
#include "engine/sequences.h"

namespace kzisp {

#define KZISP_PENDING __attribute__((weak))


}  // namespace kzisp
