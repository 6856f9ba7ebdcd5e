/*
 * Works out which power source the machine runs on by listing the power-supply folder under root_
 * and reading small attribute files from each entry. A Mains entry adds the reading from its
 * online file. A Battery entry whose scope is not Device adds the reading from its status text.
 * Both kinds of reading are folded into Tally flags. Mains entries decide the answer whenever any
 * exist, and batteries are consulted only otherwise. Each call reads the tree again, so nothing is
 * kept between calls.
 */
#include "desktop/power_status_linux.h"

#include <array>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace kzisp {

namespace {

namespace fs = std::filesystem;

// Attribute files are one short line; anything longer is not what we are looking for.
constexpr std::size_t kMaxAttributeLength = 64;

// Asks for one byte past the limit so that a long file shows itself: a 65-byte file gives count 65
// and nullopt, while "1\n" gives "1" once trailing newlines, spaces and carriage returns are
// stripped.
std::optional<std::string> readAttribute(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::array<char, kMaxAttributeLength + 1> buffer{};
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const auto count = static_cast<std::size_t>(in.gcount());
    if (in.bad() || count > kMaxAttributeLength) return std::nullopt;
    std::string value(buffer.data(), count);
    while (!value.empty() && (value.back() == '\n' || value.back() == ' ' || value.back() == '\r'))
        value.pop_back();
    return value;
}

enum class Reading { Yes, No, Unknown };

// "online" is 0 when offline and a positive number (1 fixed, 2 programmable) otherwise.
Reading mainsOnline(const fs::path& supply) {
    const auto online = readAttribute(supply / "online");
    // An empty or unreadable value counts as Unknown, not as No.
    if (!online || online->empty()) return Reading::Unknown;
    if (*online == "0") return Reading::No;
    // A value with any non-digit, such as "1x", is Unknown. Every other all-digit value, including
    // "2" and "01", is Yes.
    for (char c : *online)
        if (c < '0' || c > '9') return Reading::Unknown;
    return Reading::Yes;
}

struct BatteryStatusEntry {
    std::string_view status;
    Reading onMains;
};

// Matching is exact and case-sensitive after trimming, so "Unknown" or any other text falls
// through to Unknown in batteryOnMains.
constexpr std::array<BatteryStatusEntry, 4> kBatteryStatuses{{
    {"Discharging", Reading::No},
    {"Charging", Reading::Yes},
    {"Full", Reading::Yes},
    {"Not charging", Reading::Yes},
}};

Reading batteryOnMains(const fs::path& supply) {
    const auto status = readAttribute(supply / "status");
    if (!status) return Reading::Unknown;
    for (const auto& entry : kBatteryStatuses)
        if (entry.status == *status) return entry.onMains;
    return Reading::Unknown;
}

// Records which readings occurred, not how many. any is set even for an Unknown reading, so a
// supply that exists but cannot be read still counts as present.
struct Tally {
    bool any = false;
    bool yes = false;
    bool no = false;
    bool unknown = false;

    void add(Reading reading) {
        any = true;
        yes = yes || reading == Reading::Yes;
        no = no || reading == Reading::No;
        unknown = unknown || reading == Reading::Unknown;
    }
};

}  // namespace

SysfsPowerStatus::SysfsPowerStatus(std::filesystem::path root) : root_(std::move(root)) {}

PowerSource SysfsPowerStatus::powerSource() {
    std::error_code ec;
    fs::directory_iterator it(root_, ec);
    // A missing folder counts as mains. Any other listing error, such as denied permission, is
    // Unknown.
    if (ec)
        return ec == std::errc::no_such_file_or_directory ? PowerSource::Mains
                                                          : PowerSource::Unknown;

    Tally mains;
    Tally batteries;
    while (it != fs::directory_iterator()) {
        const fs::path supply = it->path();
        const auto type = readAttribute(supply / "type");
        // An unreadable type is nullopt, which equals neither string, so that entry is skipped.
        if (type == "Mains") {
            mains.add(mainsOnline(supply));
        } else if (type == "Battery" && readAttribute(supply / "scope") != "Device") {
            batteries.add(batteryOnMains(supply));
        }
        // The error_code overload turns a failure partway through the listing into Unknown instead
        // of an exception.
        it.increment(ec);
        if (ec) return PowerSource::Unknown;
    }

    // Example: one mains Yes and another Unknown gives Mains, two No readings give Battery, and No
    // plus Unknown gives Unknown.
    if (mains.any) {
        if (mains.yes) return PowerSource::Mains;
        return mains.unknown ? PowerSource::Unknown : PowerSource::Battery;
    }
    // A discharging battery outweighs a charging one, so Discharging together with Charging gives
    // Battery.
    if (batteries.no) return PowerSource::Battery;
    if (batteries.yes) return PowerSource::Mains;
    // Batteries that are all Unknown give Unknown. No batteries at all gives Mains.
    return batteries.any ? PowerSource::Unknown : PowerSource::Mains;
}

}  // namespace kzisp
