#include "app/updater_app.h"

#include <time.h>

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string_view>
#include <vector>

#include "app/app_icon.h"
#include "app/screenshot.h"
#include "desktop/desktop_bus_linux.h"
#include "desktop/device_presence_linux.h"
#include "desktop/power_status_linux.h"
#include "files/atomic_file.h"
#include "files/private_temp_folder.h"
#include "files/resource_store.h"
#include "hid/backends/hid_backend_linux.h"
#include "hid/hid_device_info.h"
#include "services/polling_presence.h"
#include "sim/sim_attach.h"
#include "sim/sim_backend.h"
#include "sim/sim_boot_loader.h"
#include "sim/sim_config.h"
#include "timing/clock.h"
#include "ui/main_window/updater_window.h"

namespace kzisp {

namespace {

// The devices the window talks to: the kernel's hidraw nodes, or simulated chips.
struct DeviceSide {
    std::unique_ptr<HidBackend> backend;
    std::unique_ptr<Clock> clock;
    std::shared_ptr<SimBootLoader> simulated;
    std::string dumpPath;
};

bool makeDeviceSide(DeviceSide& side, std::string& error) {
    const char* text = std::getenv("KZISP_SIMULATE");
    if (text == nullptr || *text == '\0') {
        side.backend = std::make_unique<LinuxHidrawBackend>();
        side.clock = std::make_unique<SteadyClock>();
        return true;
    }
    // "SPEC;SPEC;..." plugs in one simulated chip for each SPEC (to try the device list); the
    // first one decides the clock and is the one whose memory a dump writes.
    std::vector<SimConfig> configs;
    if (!parseSimulationSpecs(text, configs, error)) return false;
    for (const SimConfig& config : configs)
        for (const std::string& warning : simConfigWarnings(config))
            std::cerr << "kzisp: KZISP_SIMULATE: warning: " << warning << '\n';
    if (configs.front().virtualTime)
        side.clock = std::make_unique<VirtualClock>();
    else
        side.clock = std::make_unique<SteadyClock>();
    auto backend = std::make_unique<SimHidBackend>();
    side.simulated = attachSimulatedDevices(*backend, configs, side.clock.get()).front().device;
    side.dumpPath = configs.front().dumpPath;
    side.backend = std::move(backend);
    return true;
}

// How often the window looks at the hidraw devices where no udev daemon tells it of changes.
constexpr int kPresenceLookMs = 200;

// The package this program carries. A damaged one is refused as a whole: the program then
// works from files, and says why.
std::unique_ptr<ResourceStore> readOwnPackage() {
    ResourceTrailerRead read = readOwnResourceTrailer();
    if (read.status == ResourceTrailerStatus::Found)
        return std::make_unique<ResourceStore>(std::move(read.store));
    if (read.status == ResourceTrailerStatus::Corrupt) {
        QMessageBox::warning(nullptr, "kzisp",
                             QString::fromStdString("The firmware package of this updater is "
                                                    "damaged and is not used: " +
                                                    read.reason));
    }
    return nullptr;
}

// KZISP_REPORT_FIRST_FRAME=1: at its first frame the window prints when that was (Unix time in
// nanoseconds) and the CPU time spent so far, then ends. bench/first_frame.sh times start-up
// with it.
void reportFirstFrameIfAsked(UpdaterWindow& window) {
    const char* asked = std::getenv("KZISP_REPORT_FIRST_FRAME");
    if (asked == nullptr || std::string_view(asked) != "1") return;
    window.setFirstFrameHook([&window] {
        timespec wall{};
        timespec cpu{};
        clock_gettime(CLOCK_REALTIME, &wall);
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
        std::cout << "first-frame realtime-ns=" << wall.tv_sec * 1000000000LL + wall.tv_nsec
                  << " cpu-ms=" << cpu.tv_sec * 1000 + cpu.tv_nsec / 1000000 << std::endl;
        QTimer::singleShot(0, &window, [&window] { window.done(0); });
    });
}

}  // namespace

int UpdaterApp::run() {
    DeviceSide devices;
    std::string error;
    if (!makeDeviceSide(devices, error)) {
        std::cerr << "kzisp: KZISP_SIMULATE: " << error << '\n';
        return 2;
    }
    const std::unique_ptr<ResourceStore> package = readOwnPackage();
    // Icon 128 of the window, its task-bar entry, the About box and every message box.
    QApplication::setWindowIcon(appIcon());
    DbusDesktopBus bus;
    bus.openSession();
    SysfsPowerStatus power;

    UpdaterWindow window(WindowServices{*devices.backend, *devices.clock, bus, power,
                                        PrivateTempFolder(PrivateTempFolder::defaultBase()),
                                        package.get()});
    UpdateController& controller = window.controller();

    bus.serve({[&controller] { controller.restoreSavedControls(); },
               [&controller] { controller.noteFirmwareUpdated(); }});
    std::unique_ptr<QSocketNotifier> busNotifier;
    if (bus.fd() >= 0) {
        busNotifier = std::make_unique<QSocketNotifier>(bus.fd(), QSocketNotifier::Read);
        QObject::connect(busNotifier.get(), &QSocketNotifier::activated,
                         [&bus] { bus.processPending(); });
    }
    // Device changes come from udev. Where no udev daemon runs, the window looks at the
    // hidraw devices itself, by the port each is plugged into (a device that re-enumerates
    // stays the same one); simulated devices never come or go under the window.
    const auto deviceChanged = [&window](const DeviceEvent& event) {
        QMetaObject::invokeMethod(
            &window,
            [&window, change = event.change] { window.controller().deviceChanged(change); },
            Qt::QueuedConnection);
    };
    UdevDeviceMonitor monitor;
    PollingPresence polling(
        [&devices] {
            std::vector<std::string> paths;
            for (const HidDeviceInfo& device : devices.backend->enumerate())
                paths.push_back(device.deviceId());
            return paths;
        },
        PollingPresence::FirstLook::Silent);
    QTimer lookTimer;
    if (!monitor.start(deviceChanged) && !devices.simulated) {
        polling.start(deviceChanged);
        const auto start = std::chrono::steady_clock::now();
        QObject::connect(&lookTimer, &QTimer::timeout, [&polling, &controller, start] {
            // A running update owns the devices until its result.
            if (controller.updateRunning()) return;
            const auto since = std::chrono::steady_clock::now() - start;
            polling.look(static_cast<uint64_t>(
                std::chrono::duration_cast<std::chrono::milliseconds>(since).count()));
        });
        lookTimer.start(kPresenceLookMs);
    }

    armScreenshot(window);
    reportFirstFrameIfAsked(window);
    window.runModal();
    lookTimer.stop();
    polling.stop();
    monitor.stop();
    busNotifier.reset();
    if (devices.simulated && !devices.dumpPath.empty()) {
        if (!writeFileAtomically(devices.dumpPath, devices.simulated->flash(), error)) {
            std::cerr << "kzisp: " << error << '\n';
            return 1;
        }
    }
    return screenshotFailed() ? 1 : 0;
}

}  // namespace kzisp
