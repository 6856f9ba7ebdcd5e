// How long a whole update of a simulated chip takes on the real clock, next to the waits
// the protocol mandates for that same update. The wall time should stay close to the
// mandated sum (ratio near 1), and since the waits sleep all but their last stretch, the
// process's CPU time should stay a small share of the wall time.
#include <benchmark/benchmark.h>
#include <time.h>

#include <array>
#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/chip_catalogue.h"
#include "catalogue/device_defaults.h"
#include "cli/cli_app.h"
#include "engine/job_host.h"
#include "engine/target_search.h"
#include "engine/update_job.h"
#include "engine/update_worker.h"
#include "hid/hid_device.h"
#include "hid/hid_device_table.h"
#include "image/firmware_image.h"
#include "isp/isp_client.h"
#include "preparation/firmware_format.h"
#include "sim/sim_attach.h"
#include "sim/sim_backend.h"
#include "sim/sim_config.h"
#include "timing/clock.h"

namespace kzisp {
namespace {

// Keeps only the outcome; a normal run of the examples asks no questions.
class QuietHost final : public JobHost {
  public:
    void setProgress(int) override {}
    void setStage(UpdateStage) override {}
    MessageBoxAnswer messageBox(std::string_view, std::string_view,
                                MessageBoxButtons buttons) override {
        return buttons == MessageBoxButtons::Ok ? MessageBoxAnswer::Ok : MessageBoxAnswer::No;
    }
    void broadcastStatus(Family64Status) override {}
    void stepFailed(const FailureDetail&) override {}
    void jobFinished(bool success) override { success_ = success; }
    bool success() const { return success_; }

  private:
    bool success_ = false;
};

struct Example {
    const char* chip;
    const char* file;
};

// One update of a freshly attached simulated chip, as kzisp-cli flash runs it: the device
// search, the job block and the worker thread. False when anything on the way fails.
bool runUpdate(const Example& example, const FirmwareImage& image, Clock& clock) {
    SimConfig config;
    std::string error;
    if (!parseSimulationSpec(example.chip, config, error)) return false;
    SimHidBackend backend;
    attachSimulatedDevice(backend, config);
    uint32_t recordIndex = 0;
    if (!findChipName(example.chip, recordIndex)) return false;
    const ChipRecord& record = kChipRecords.at(recordIndex);
    HidDeviceTable table(&backend);
    table.setReportSize(static_cast<uint32_t>(record.reportSize));
    TargetIds found;
    if (!findTargetDevice(table, {kVendorId, kDefaultProductId}, &record, found)) return false;

    HidDevice target;
    table.target(target);
    IspClient isp(target, clock);
    const ChipTiming& timing = kChipTimings.at(static_cast<std::size_t>(record.timingIndex));
    auto copy = std::make_unique<FirmwareImage>(image);
    QuietHost host;
    UpdateJob job;
    job.record = &record;
    job.image = copy.get();
    job.eraseStepDelay = timing.eraseStepDelay;
    job.packetDelay = timing.packetDelay;
    job.isp = &isp;
    job.owner = &host;
    job.vid = found.vid;
    job.pid = found.pid;
    job.password = kDefaultPasswordBcd.data();
    job.device = &target;
    job.clock = &clock;
    UpdateEngine engine;
    startUpdateThread(engine, job).join();
    return host.success();
}

// The waits the protocol mandates, in seconds: IspDelay n lasts 2n ms from n = 5 on.
double mandatedSeconds(const VirtualClock& clock) {
    double ms = 0;
    for (const VirtualClock::Wait& w : clock.waits()) {
        if (w.ms <= 0) continue;
        const bool doubled = w.kind == VirtualClock::WaitKind::Isp && w.ms >= 5;
        ms += doubled ? 2.0 * w.ms : w.ms;
    }
    return ms / 1000.0;
}

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void BM_Update(benchmark::State& state, Example example) {
    uint32_t recordIndex = 0;
    if (!findChipName(example.chip, recordIndex)) {
        state.SkipWithError("unknown chip");
        return;
    }
    auto image = std::make_unique<FirmwareImage>();
    const std::string path = std::string(KZISP_SOURCE_DIR) + "/examples/" + example.file;
    if (!loadFirmwareFile(path, example.chip, recordIndex, *image).loaded()) {
        state.SkipWithError("cannot load the example firmware");
        return;
    }
    VirtualClock virtualClock;
    if (!runUpdate(example, *image, virtualClock)) {
        state.SkipWithError("the update failed in virtual time");
        return;
    }
    const double mandated = mandatedSeconds(virtualClock);

    SteadyClock steadyClock;
    double wall = 0;
    double cpu = 0;
    for (auto _ : state) {
        const double cpuStart = processCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        const bool ok = runUpdate(example, *image, steadyClock);
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu += processCpuSeconds() - cpuStart;
        if (!ok) {
            state.SkipWithError("the update failed on the real clock");
            return;
        }
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["wall_s"] = wall / runs;
    state.counters["cpu_s"] = cpu / runs;
    state.counters["mandated_s"] = mandated;
    state.counters["wall_per_mandated"] = wall / runs / mandated;
    state.counters["cpu_per_wall"] = cpu / wall;
}

BENCHMARK_CAPTURE(BM_Update, KZM30220, Example{"KZM30220", "kzm30220.qfw"})
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_Update, KZR3011x, Example{"KZR3011x", "kzr3011x.hex"})
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(3);

// kzisp-cli flash --all on N simulated chips at once, on the real clock; the wall time and
// CPU time of the whole run. False when any device failed.
bool flashAll(int devices, double& wall, double& cpu) {
    std::string spec = "KZR3011x";
    for (int i = 1; i < devices; ++i) spec += ";KZR3011x";
    const std::string file = std::string(KZISP_SOURCE_DIR) + "/examples/kzr3011x.hex";
    const char* argv[] = {"kzisp-cli", "--simulate", spec.c_str(), "flash",  "--all",
                          "--json",    "--chip",     "KZR3011x",   "--file", file.c_str()};
    std::ostringstream out;
    std::ostringstream err;
    const double cpuStart = processCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    const int code = cli::runCli(static_cast<int>(std::size(argv)), argv, out, err);
    wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cpu = processCpuSeconds() - cpuStart;
    return code == 0;
}

// N devices at once against one device alone, measured side by side in this run: the wall
// time ratio (1 when the devices do not slow each other) and the CPU time per update.
void BM_Parallel(benchmark::State& state) {
    const int devices = static_cast<int>(state.range(0));
    double aloneWall = 0;
    double aloneCpu = 0;
    double wall = 0;
    double cpu = 0;
    for (auto _ : state) {
        if (!flashAll(1, aloneWall, aloneCpu) || !flashAll(devices, wall, cpu)) {
            state.SkipWithError("an update failed");
            return;
        }
    }
    state.counters["devices"] = devices;
    state.counters["wall_s"] = wall;
    state.counters["wall_vs_one"] = wall / aloneWall;
    state.counters["cpu_s_per_update"] = cpu / devices;
    state.counters["cpu_per_wall"] = cpu / wall;
}

BENCHMARK(BM_Parallel)
    ->ArgName("devices")
    ->Arg(1)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
}  // namespace kzisp

BENCHMARK_MAIN();
