// Tells ThreadSanitizer about the hand-offs between the worker and the UI thread that go
// through Qt's event queue, whose locks live in the uninstrumented Qt libraries: the
// sender releases before it posts, the receiver acquires before it touches what was sent.
// Without ThreadSanitizer these are empty.
#pragma once

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace kzisp {

inline void handOffRelease([[maybe_unused]] void* token) {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(token);
#endif
}

inline void handOffAcquire([[maybe_unused]] void* token) {
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(token);
#endif
}

}  // namespace kzisp
