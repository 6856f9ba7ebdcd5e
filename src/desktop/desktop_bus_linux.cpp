/*
 * Carries the desktop bus on one sd-bus connection, opened to the user's session bus or to a given
 * address and guarded by one mutex in Impl. serve() exports a table whose method callbacks only
 * queue each incoming call with a reference of its own. processPending() drains the socket under
 * the lock, swaps the queue out, runs the matching handlers with the lock released, and then takes
 * the lock again to send the empty replies and drop the references. broadcast() emits the signal
 * under the same lock from any thread. wait() polls the connection's descriptor, folding sd-bus's
 * own deadline into the caller's timeout.
 */
#include "desktop/desktop_bus_linux.h"

#include <poll.h>
#include <systemd/sd-bus.h>
#include <time.h>

#include <algorithm>
#include <climits>
#include <mutex>
#include <utility>
#include <vector>

namespace kzisp {

namespace {

enum class Request { IspStage, FwUpdated };

// A call noted by a callback; record() takes its reference, and processPending() releases it after
// the reply, or ~Impl does if the call was never answered.
struct PendingCall {
    Request request;
    sd_bus_message* message;  // referenced until the reply goes out
};

// A peer that floods us with calls is served a round at a time; the rest stays queued
// for the next processPending().
constexpr std::size_t kMaxCallsPerRound = 64;

// Turns an absolute CLOCK_MONOTONIC deadline in microseconds into a poll() timeout in
// milliseconds, rounded up so poll never wakes early: 1500 µs ahead gives (1500 + 999) / 1000 = 2
// ms. No deadline gives -1, a passed deadline gives 0, and the result is capped at INT_MAX.
int monotonicMsUntil(uint64_t deadlineUsec) {
    if (deadlineUsec == UINT64_MAX) return -1;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t nowUsec =
        static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
    if (deadlineUsec <= nowUsec) return 0;
    return static_cast<int>(std::min<uint64_t>((deadlineUsec - nowUsec + 999) / 1000, INT_MAX));
}

}  // namespace

struct DbusDesktopBus::Impl {
    mutable std::mutex mutex;
    sd_bus* bus = nullptr;
    sd_bus_slot* slot = nullptr;
    DesktopBusHandlers handlers;
    std::vector<PendingCall> pending;  // filled by the method callbacks inside sd_bus_process

    // Queued calls are dropped unanswered; the slot goes before the bus, and the bus is flushed
    // before it is closed.
    ~Impl() {
        for (auto& call : pending) sd_bus_message_unref(call.message);
        sd_bus_slot_unref(slot);
        sd_bus_flush_close_unref(bus);
    }

    // sd-bus drops its own reference once the callback returns, so the queued message needs this
    // one.
    void record(Request request, sd_bus_message* message) {
        pending.push_back({request, sd_bus_message_ref(message)});
    }

    // The method callbacks only note the call: its handler runs after the lock is let go.
    static int onIspStage(sd_bus_message* message, void* userdata, sd_bus_error*) {
        static_cast<Impl*>(userdata)->record(Request::IspStage, message);
        // A positive return marks the call as handled; the reply is sent later by
        // processPending().
        return 1;
    }
    static int onFwUpdated(sd_bus_message* message, void* userdata, sd_bus_error*) {
        static_cast<Impl*>(userdata)->record(Request::FwUpdated, message);
        return 1;
    }

    // Static, so the table outlives the object registration that points at it; both methods take
    // and return nothing, and the signal's "suu" matches what broadcast() emits.
    static const sd_bus_vtable* vtable() {
        static const sd_bus_vtable table[] = {
            SD_BUS_VTABLE_START(0),
            SD_BUS_METHOD("IspStage", "", "", onIspStage, SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_METHOD("FwUpdated", "", "", onFwUpdated, SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_SIGNAL("NotifyBroadcast", "suu", 0),
            SD_BUS_VTABLE_END,
        };
        return table;
    }
};

DbusDesktopBus::DbusDesktopBus() : impl_(std::make_unique<Impl>()) {}

DbusDesktopBus::~DbusDesktopBus() = default;

bool DbusDesktopBus::openSession() {
    std::lock_guard lock(impl_->mutex);
    // A repeated open keeps the existing connection and reports success.
    if (impl_->bus != nullptr) return true;
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0) return false;
    impl_->bus = bus;
    return true;
}

bool DbusDesktopBus::openAddress(const std::string& address) {
    std::lock_guard lock(impl_->mutex);
    if (impl_->bus != nullptr) return true;
    sd_bus* bus = nullptr;
    if (sd_bus_new(&bus) < 0) return false;
    // The client flag makes the connection register on the bus so it may request a name; on any
    // failure the half-built bus is released.
    if (sd_bus_set_address(bus, address.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 ||
        sd_bus_start(bus) < 0) {
        sd_bus_unref(bus);
        return false;
    }
    impl_->bus = bus;
    return true;
}

bool DbusDesktopBus::connected() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->bus != nullptr;
}

void DbusDesktopBus::broadcast(uint32_t code, uint32_t detail) {
    std::lock_guard lock(impl_->mutex);
    if (impl_->bus == nullptr) return;
    if (sd_bus_emit_signal(impl_->bus, kDesktopObjectPath, kDesktopInterface,
                           kNotifyBroadcastSignal, "suu", kNotifyBroadcastName, code, detail) >= 0)
        sd_bus_flush(impl_->bus);
}

bool DbusDesktopBus::serve(DesktopBusHandlers handlers) {
    std::lock_guard lock(impl_->mutex);
    // Only one export per connection: a second serve() fails while the first slot stands.
    if (impl_->bus == nullptr || impl_->slot != nullptr) return false;
    impl_->handlers = std::move(handlers);
    if (sd_bus_add_object_vtable(impl_->bus, &impl_->slot, kDesktopObjectPath, kDesktopInterface,
                                 Impl::vtable(), impl_.get()) < 0)
        return false;
    // With SD_BUS_NAME_QUEUE a name already held elsewhere queues this request instead of failing.
    return sd_bus_request_name(impl_->bus, kDesktopBusName, SD_BUS_NAME_QUEUE) >= 0;
}

int DbusDesktopBus::fd() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->bus != nullptr ? sd_bus_get_fd(impl_->bus) : -1;
}

bool DbusDesktopBus::wait(int timeoutMs) {
    pollfd descriptor{};
    int busTimeout = -1;
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->bus == nullptr) return false;
        descriptor.fd = sd_bus_get_fd(impl_->bus);
        const int events = sd_bus_get_events(impl_->bus);
        uint64_t deadline = UINT64_MAX;
        if (descriptor.fd < 0 || events < 0 || sd_bus_get_timeout(impl_->bus, &deadline) < 0)
            return false;
        descriptor.events = static_cast<short>(events);
        busTimeout = monotonicMsUntil(deadline);
    }
    // Messages already read into the connection's queue make sd-bus ask for no wait at all.
    if (busTimeout == 0) return true;
    // With a bus deadline 20 ms away and timeoutMs 100, poll waits 20 ms.
    const int timeout = busTimeout < 0 ? timeoutMs : std::min(busTimeout, timeoutMs);
    return ::poll(&descriptor, 1, timeout) > 0;
}

int DbusDesktopBus::processPending() {
    std::vector<PendingCall> calls;
    DesktopBusHandlers handlers;
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->bus == nullptr) return -1;
        int result = 0;
        // Each sd_bus_process step returns >0 while it did work; the loop stops when nothing is
        // left, on an error, or once 64 calls are queued.
        while (impl_->pending.size() < kMaxCallsPerRound &&
               (result = sd_bus_process(impl_->bus, nullptr)) > 0) {
        }
        calls.swap(impl_->pending);
        // Copied under the lock so the handlers can run after it is released.
        handlers = impl_->handlers;
        // An error still lets calls already noted be run and answered; -1 only when none are
        // queued.
        if (result < 0 && calls.empty()) return -1;
    }
    for (const auto& call : calls) {
        const auto& handler =
            call.request == Request::IspStage ? handlers.ispStage : handlers.fwUpdated;
        // No lock is held here, so a handler may call broadcast() without deadlocking on the
        // mutex.
        if (handler) handler();
    }
    std::lock_guard lock(impl_->mutex);
    for (auto& call : calls) {
        sd_bus_reply_method_return(call.message, "");
        sd_bus_message_unref(call.message);
    }
    // Sends the replies now instead of waiting for the next round of processing.
    if (!calls.empty()) sd_bus_flush(impl_->bus);
    return static_cast<int>(calls.size());
}

}  // namespace kzisp
