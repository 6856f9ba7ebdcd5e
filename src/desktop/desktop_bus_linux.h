// The desktop bus: the status broadcast other programs listen to, and the two requests
// other programs may send to the updater, carried on the D-Bus session bus.
//
//   bus name     io.kzisp.Updater        (requested by serve(); a second running copy queues
//                                         for it and takes it over when the first one exits)
//   object path  /io/kzisp/Updater
//   interface    io.kzisp.Updater
//   signal       notifyBroadcast(s name, u code, u detail)
//                name is kNotifyBroadcastName, the one name every listener agrees on
//   method       IspStage()   restore the saved control state
//   method       FwUpdated()  note that the firmware was updated elsewhere
//
// Threads: broadcast() may be called from any thread (the worker posts status codes while
// the UI thread processes the bus). Incoming calls are only read when the front end calls
// processPending(); their handlers run on that thread, without any lock held, and the
// caller's reply is sent after the handler has returned. A front end either watches fd()
// in its event loop or loops wait() and processPending() on a thread of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "services/desktop_services.h"

namespace kzisp {

inline constexpr const char* kDesktopBusName = "io.kzisp.Updater";
inline constexpr const char* kDesktopObjectPath = "/io/kzisp/Updater";
inline constexpr const char* kDesktopInterface = "io.kzisp.Updater";
inline constexpr const char* kNotifyBroadcastSignal = "NotifyBroadcast";
inline constexpr const char* kIspStageMethod = "IspStage";
inline constexpr const char* kFwUpdatedMethod = "FwUpdated";
// The registered name of the broadcast: a fixed GUID text in braces.
inline constexpr const char* kNotifyBroadcastName = "{8C4E2A71-5E1B-4537-9F0D-3B6A1C7E42D9}";

struct DesktopBusHandlers {
    std::function<void()> ispStage;
    std::function<void()> fwUpdated;
};

class DbusDesktopBus : public StatusBroadcaster {
  public:
    DbusDesktopBus();
    ~DbusDesktopBus() override;
    DbusDesktopBus(const DbusDesktopBus&) = delete;
    DbusDesktopBus& operator=(const DbusDesktopBus&) = delete;

    // Connects to the user's session bus; false when there is none.
    bool openSession();
    // Connects to the bus at a D-Bus address ("unix:path=..."); false when unreachable.
    bool openAddress(const std::string& address);
    bool connected() const;

    // Emits NotifyBroadcast and flushes it out; does nothing without a connection.
    void broadcast(uint32_t code, uint32_t detail) override;

    // Exports the object with the two methods and requests the bus name. False without a
    // connection, or when the bus refuses the object or the name.
    bool serve(DesktopBusHandlers handlers);

    // The connection's descriptor for an event loop, -1 without a connection.
    int fd() const;
    // Waits up to timeoutMs for something to process; false on timeout or without a bus.
    bool wait(int timeoutMs);
    // Reads and answers whatever has arrived, without blocking, and runs the handlers of
    // the calls among it. Returns how many calls were handled, -1 when the bus has gone.
    int processPending();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kzisp
