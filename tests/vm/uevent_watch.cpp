// kzisp-uevent-watch: prints the kernel's hidraw add and remove events as libudev delivers
// them, one "ACTION DEVNODE" line each, until COUNT events have come or SECONDS have passed.
//
//   kzisp-uevent-watch COUNT SECONDS
//
// It listens to the "kernel" netlink source: a small guest has no udev daemon, so the
// "udev" source (which the program's own device monitor uses) never delivers anything
// there. "ready" on standard output says the monitor listens. Exit 0 when COUNT events
// came, 1 on a timeout, 2 on a usage or libudev failure.
#include <libudev.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

struct Monitor {
    udev* context = udev_new();
    udev_monitor* monitor = context ? udev_monitor_new_from_netlink(context, "kernel") : nullptr;
    ~Monitor() {
        if (monitor) udev_monitor_unref(monitor);
        if (context) udev_unref(context);
    }
};

const char* orEmpty(const char* text) {
    return text ? text : "-";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kzisp-uevent-watch COUNT SECONDS\n");
        return 2;
    }
    const int wanted = std::atoi(argv[1]);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[2]));
    Monitor m;
    if (!m.monitor ||
        udev_monitor_filter_add_match_subsystem_devtype(m.monitor, "hidraw", nullptr) < 0 ||
        udev_monitor_enable_receiving(m.monitor) < 0) {
        std::fprintf(stderr, "kzisp-uevent-watch: no libudev kernel monitor\n");
        return 2;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    int seen = 0;
    while (seen < wanted) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return 1;
        pollfd fd{udev_monitor_get_fd(m.monitor), POLLIN, 0};
        if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
        udev_device* device = udev_monitor_receive_device(m.monitor);
        if (!device) continue;
        // Without udev the node is the kernel's DEVNAME under /dev.
        std::printf("%s %s\n", orEmpty(udev_device_get_action(device)),
                    orEmpty(udev_device_get_devnode(device)));
        std::fflush(stdout);
        udev_device_unref(device);
        ++seen;
    }
    return 0;
}
