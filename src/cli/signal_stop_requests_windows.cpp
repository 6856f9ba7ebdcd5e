#include <windows.h>

#include <atomic>

#include "cli/stop_requests.h"

namespace kzisp::cli {

namespace {

std::atomic<int> gInterrupts{0};

// Runs on a thread of its own that Windows starts for Ctrl-C, Ctrl-Break and the console
// closing; TRUE keeps the process alive so the station stops at its next poll.
BOOL WINAPI countInterrupt(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    gInterrupts.fetch_add(1);
    return TRUE;
}

}  // namespace

SignalStopRequests::SignalStopRequests() {
    gInterrupts.store(0);
    SetConsoleCtrlHandler(countInterrupt, TRUE);
}

SignalStopRequests::~SignalStopRequests() {
    SetConsoleCtrlHandler(countInterrupt, FALSE);
}

int SignalStopRequests::count(uint64_t) const {
    return gInterrupts.load();
}

}  // namespace kzisp::cli
