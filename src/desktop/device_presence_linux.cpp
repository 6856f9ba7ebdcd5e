/*
 * Watches udev's netlink monitor for USB device add and remove events on a thread of its own and
 * hands each one to the callback as a DeviceEvent. start() checks for the udev control socket,
 * opens the filtered libudev monitor in Handles, creates an eventfd and launches run() with those
 * handles, that descriptor and the callback. stop() writes to the eventfd to wake the thread and
 * joins it, and only afterwards closes the descriptor and frees the handles.
 */
#include "desktop/device_presence_linux.h"

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>
#include <utility>

namespace kzisp {

namespace {

struct ActionChange {
    std::string_view action;
    DeviceChange change;
};

constexpr std::array<ActionChange, 2> kActionChanges{{
    {"add", DeviceChange::Arrived},
    {"remove", DeviceChange::Left},
}};

}  // namespace

// Linear search over the two entries; any other action yields nullopt.
std::optional<DeviceChange> deviceChangeForAction(std::string_view action) {
    for (const auto& entry : kActionChanges)
        if (entry.action == action) return entry.change;
    return std::nullopt;
}

struct UdevDeviceMonitor::Handles {
    udev* context = nullptr;
    udev_monitor* monitor = nullptr;

    ~Handles() {
        if (monitor != nullptr) udev_monitor_unref(monitor);
        if (context != nullptr) udev_unref(context);
    }

    // After a partial failure the opened handles stay set, and ~Handles releases them.
    bool open() {
        context = udev_new();
        if (context == nullptr) return false;
        monitor = udev_monitor_new_from_netlink(context, "udev");
        if (monitor == nullptr) return false;
        return udev_monitor_filter_add_match_subsystem_devtype(monitor, "usb", "usb_device") >= 0 &&
               udev_monitor_enable_receiving(monitor) >= 0 && udev_monitor_get_fd(monitor) >= 0;
    }
};

UdevDeviceMonitor::UdevDeviceMonitor(std::filesystem::path udevControl)
    : udevControl_(std::move(udevControl)) {}

UdevDeviceMonitor::~UdevDeviceMonitor() {
    stop();
}

bool UdevDeviceMonitor::start(Callback callback) {
    // Stopping first lets a second start() replace the old thread and callback.
    stop();
    std::error_code ec;
    // A missing path and a failed check both count as no daemon.
    if (!std::filesystem::exists(udevControl_, ec)) return false;
    auto handles = std::make_unique<Handles>();
    if (!handles->open()) return false;
    const int stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFd < 0) return false;
    handles_ = std::move(handles);
    stopFd_ = stopFd;
    thread_ = std::thread(&UdevDeviceMonitor::run, handles_.get(), stopFd, std::move(callback));
    return true;
}

void UdevDeviceMonitor::stop() {
    if (thread_.joinable()) {
        const uint64_t one = 1;
        // An eventfd write only fails when the counter is full, which still wakes the poll.
        [[maybe_unused]] const auto written = ::write(stopFd_, &one, sizeof one);
        thread_.join();
    }
    if (stopFd_ >= 0) ::close(stopFd_);
    stopFd_ = -1;
    handles_.reset();
}

// The callback is owned by this thread, so it is gone once stop() has joined.
void UdevDeviceMonitor::run(Handles* handles, int stopFd, Callback callback) {
    const int monitorFd = udev_monitor_get_fd(handles->monitor);
    for (;;) {
        std::array<pollfd, 2> fds{{{stopFd, POLLIN, 0}, {monitorFd, POLLIN, 0}}};
        // An interrupted poll is retried; any other poll error ends the thread.
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // A wake on the stop descriptor ends the loop before the monitor is read, even with a
        // device event waiting.
        if (fds[0].revents != 0) return;
        if ((fds[1].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return;
        if ((fds[1].revents & POLLIN) == 0) continue;
        udev_device* device = udev_monitor_receive_device(handles->monitor);
        if (device == nullptr) continue;
        const char* action = udev_device_get_action(device);
        const auto change = action != nullptr ? deviceChangeForAction(action) : std::nullopt;
        const char* sysPath = udev_device_get_syspath(device);
        const DeviceEvent event{change.value_or(DeviceChange::Arrived),
                                sysPath != nullptr ? sysPath : ""};
        udev_device_unref(device);
        // Unmapped actions stop here, so the Arrived fill-in from value_or never reaches the
        // callback.
        if (change && callback) callback(event);
    }
}

}  // namespace kzisp
