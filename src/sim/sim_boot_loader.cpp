/*
 * Simulates one chip that runs either its application firmware or its boot loader, behind the HID
 * calls the simulated backend forwards. A single mutex guards the state and is taken by the public
 * calls that touch it, so reports on a worker thread and inspection from a test are serialized.
 * onSetFeature and onGetFeature strip or add the report ID byte, let the fault plan count each
 * report and fail, distort or unplug it, log every exchange, and send boot-mode payloads to the
 * protocol and user-mode ones to handleUserSet. A boot request enters the boot loader, onPayload
 * returning true leaves it, and replug restores the configured start mode.
 */
#include "sim/sim_boot_loader.h"

#include <algorithm>

#include "bytes/little_endian.h"
#include "sim/sim_report_descriptor.h"
#include "timing/clock.h"

namespace kzisp {

namespace {

// The user-mode info request; it counts only when every byte after these eight is zero.
constexpr std::array<uint8_t, 8> kDeviceInfoRequest{0xAA, 0x55, 0xA5, 0x5A, 0xFF, 0x00, 0x33, 0x01};

bool startsWith(std::span<const uint8_t> payload, std::span<const uint8_t> prefix) {
    return payload.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), payload.begin());
}

}  // namespace

// An out-of-range chipIndex falls back to chip 0, and a configured revision overrides the chip's.
// The version word packs family, chip, versionByte2 and revision into bits 0, 8, 16 and 24: family
// 0x12, chip 0x34, 0x01 and 0x02 give 0x02013412. The initializers read chip_ and revision_, so
// those members must be declared before their users.
SimBootLoader::SimBootLoader(const SimConfig& config, Clock* clock)
    : config_(config),
      chip_(simChips()[config.chipIndex < simChips().size() ? config.chipIndex : 0]),
      revision_(config.revision.value_or(chip_.revision)),
      memoryIndex_(simMemoryIndex(chip_, config.versionByte2, revision_)),
      clock_(clock),
      protocol_(config_, chip_, memory(),
                uint32_t{chip_.familyByte} | uint32_t{chip_.chipByte} << 8 |
                    uint32_t{config.versionByte2} << 16 | uint32_t{revision_} << 24),
      faults_(config.faults),
      boot_(config.startInBootLoader) {}

// IDs and version follow the mode, so enumeration shows the boot loader's VID and PID while boot_
// is set.
HidDeviceInfo SimBootLoader::info() const {
    std::lock_guard lock(mutex_);
    HidDeviceInfo info;
    info.vendorId = boot_ ? chip_.bootVid : config_.userVid;
    info.productId = boot_ ? chip_.bootPid : config_.userPid;
    info.version = boot_ ? config_.bootVersion : config_.userVersion;
    info.serial = config_.serial;
    info.reportDescriptor = vendorFeatureDescriptor(static_cast<uint16_t>(chip_.reportSize));
    return info;
}

bool SimBootLoader::attached() const {
    std::lock_guard lock(mutex_);
    return attached_;
}

// Only the attached flag changes; replug resets the mode, the pending info request and the
// protocol.
void SimBootLoader::unplug() {
    std::lock_guard lock(mutex_);
    attached_ = false;
}

void SimBootLoader::replug() {
    std::lock_guard lock(mutex_);
    attached_ = true;
    boot_ = config_.startInBootLoader;
    infoPending_ = false;
    protocol_.restart();
}

// Without a clock, microseconds since start_ on the steady clock.
uint64_t SimBootLoader::nowUs() const {
    if (clock_) return clock_->nowUs();
    const auto elapsed = std::chrono::steady_clock::now() - start_;
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
}

void SimBootLoader::log(uint32_t number, ExchangeDirection direction, bool ok,
                        std::span<const uint8_t> bytes) {
    log_.push_back({number, direction, nowUs(), ok, {bytes.begin(), bytes.end()}});
}

// The fault plan may unplug after any report, once it has been handled and logged.
void SimBootLoader::finishReport() {
    if (faults_.unplugAfterReport()) attached_ = false;
}

// Byte 0 is the report ID and must be 0; the payload starts after it, and an empty report fails.
// The command code reaches the fault plan before the send decision, so a fault keyed to a command
// can fire on this very report. Only a successful send reaches the protocol or handleUserSet.
bool SimBootLoader::onSetFeature(std::span<const uint8_t> report) {
    std::lock_guard lock(mutex_);
    if (!attached_) return false;
    const uint32_t number = faults_.beginReport();
    const std::span<const uint8_t> payload = report.empty() ? report : report.subspan(1);
    if (boot_) {
        if (const std::optional<uint8_t> code = protocol_.commandOf(payload))
            faults_.commandArrived(*code);
    }
    bool unplug = false;
    const bool ok = !report.empty() && report[0] == 0 && !faults_.failSend(unplug);
    log(number, ExchangeDirection::HostToDevice, ok, report);
    if (unplug) attached_ = false;
    if (ok) {
        if (boot_) {
            if (protocol_.onPayload(payload)) boot_ = false;
        } else {
            handleUserSet(payload);
        }
    }
    finishReport();
    return ok;
}

void SimBootLoader::handleUserSet(std::span<const uint8_t> payload) {
    // The configured boot request wins over the chip's default.
    const std::array<uint8_t, 8> boot = config_.bootRequest.value_or(simBootRequest(chip_));
    if (startsWith(payload, boot)) {
        enterBootLoader();
        return;
    }
    const bool info =
        startsWith(payload, kDeviceInfoRequest) &&
        std::all_of(payload.begin() + 8, payload.end(), [](uint8_t b) { return b == 0; });
    infoPending_ = info;
    // Any payload that is neither request is recorded and clears a pending info request.
    if (!info) userErrors_.push_back("report to the application firmware ignored");
}

void SimBootLoader::enterBootLoader() {
    boot_ = true;
    infoPending_ = false;
    protocol_.restart();
}

// In boot mode the pending command goes to failRead so read faults can target a command; a failed
// read is still counted and logged. The report is zero-filled, byte 0 stays the report ID and the
// payload is copied from byte 1, truncated to fit: a 64-byte report carries at most 63 payload
// bytes.
bool SimBootLoader::onGetFeature(std::span<uint8_t> report) {
    std::lock_guard lock(mutex_);
    if (!attached_) return false;
    const uint32_t number = faults_.beginReport();
    if (report.empty() || faults_.failRead(boot_ ? protocol_.pendingCommand() : std::nullopt)) {
        log(number, ExchangeDirection::DeviceToHost, false, report);
        finishReport();
        return false;
    }
    SimReadout readout;
    if (boot_) {
        readout = protocol_.read();
        faults_.distort(readout);
    } else {
        // User mode answers 2 bytes: the info revision after an info request, zeros otherwise, and
        // one read consumes the request.
        readout.payload.assign(2, 0);
        if (infoPending_) {
            storeLe16(readout.payload, 0, config_.infoRevision);
        }
        infoPending_ = false;
    }
    std::fill(report.begin(), report.end(), uint8_t{0});
    // report.size() - 1 cannot underflow because an empty report returned earlier.
    const std::size_t n = std::min(readout.payload.size(), report.size() - 1);
    std::copy_n(readout.payload.begin(), n, report.begin() + 1);
    log(number, ExchangeDirection::DeviceToHost, true, report);
    finishReport();
    return true;
}

bool SimBootLoader::inBootLoader() const {
    std::lock_guard lock(mutex_);
    return boot_;
}

std::vector<std::string> SimBootLoader::protocolErrors() const {
    std::lock_guard lock(mutex_);
    // User-mode errors come first, then the protocol's.
    std::vector<std::string> out = userErrors_;
    const std::vector<std::string> boot = protocol_.protocolErrors();
    out.insert(out.end(), boot.begin(), boot.end());
    return out;
}

std::vector<ExchangeRecord> SimBootLoader::exchangeLog() const {
    std::lock_guard lock(mutex_);
    return log_;
}

std::vector<std::string> SimBootLoader::exchangeLines() const {
    std::vector<std::string> lines;
    // exchangeLog returns a copy under the lock, so formatting runs without holding it.
    for (const ExchangeRecord& r : exchangeLog()) lines.push_back(formatExchangeLine(r));
    return lines;
}

std::vector<uint8_t> SimBootLoader::flash() const {
    std::lock_guard lock(mutex_);
    const auto bytes = protocol_.flash().bytes();
    return {bytes.begin(), bytes.end()};
}

std::vector<uint8_t> SimBootLoader::reservedBytes() const {
    std::lock_guard lock(mutex_);
    return reservedBytesOf(protocol_.flash().plan());
}

std::vector<uint8_t> SimBootLoader::codeOption() const {
    std::lock_guard lock(mutex_);
    return protocol_.codeOption();
}

std::array<uint8_t, 4> SimBootLoader::securityGroup() const {
    std::lock_guard lock(mutex_);
    return protocol_.securityGroup();
}

std::vector<FaultRule> SimBootLoader::firedFaults() const {
    std::lock_guard lock(mutex_);
    return faults_.fired();
}

std::vector<FaultRule> SimBootLoader::pendingFaults() const {
    std::lock_guard lock(mutex_);
    return faults_.pending();
}

std::vector<MisplacedFault> SimBootLoader::misplacedFaults() const {
    std::lock_guard lock(mutex_);
    return faults_.misplaced();
}

}  // namespace kzisp
