// The system half of SteadyClock (steady_sleep_<platform>.cpp): the time its waits are
// measured in, and a sleep until a point of that time.
#pragma once

#include <cstdint>

namespace kzisp {

// Microseconds of a monotonic clock the sleep below uses too.
uint64_t steadyNowUs();

// Sleeps until about `deadlineUs` (a steadyNowUs() value), as close as the system allows;
// may end early (SteadyClock spins the rest), never much later than the system's wake-up.
void sleepUntilSteadyUs(uint64_t deadlineUs);

// Microseconds the calling thread has spent ready to run while other threads held the
// core, as a running total; 0 where the system keeps no such count. A sleep that ends late
// because the core was busy is not made punctual by spinning, only by giving the core back
// sooner, so the spin margin leaves that part out.
uint64_t runQueueWaitUs();

// Gives the worker threads the scheduler's preference where the process may ask for it,
// so the pacing of erase waits and data packets holds under load; without the privilege
// the thread runs on at normal priority.
void raiseCurrentThreadPriority();

}  // namespace kzisp
