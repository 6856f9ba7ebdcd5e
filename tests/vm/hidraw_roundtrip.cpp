// kzisp-hidraw-roundtrip: times feature-report round trips through a hidraw node.
//
//   kzisp-hidraw-roundtrip PATH [COUNT]
//
// Each round trip sends the device-info request (which application firmware answers
// without side effects) with HIDIOCSFEATURE and reads the reply with HIDIOCGFEATURE. It
// runs COUNT of them on one open handle, then COUNT with an open and close around every
// report, as the feature-report layer does, and prints the mean time of each in µs.
#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "hid/report_descriptor.h"

namespace {

using Clock = std::chrono::steady_clock;

// Report ID 0, then the device-info request; the rest of the report stays zero.
constexpr std::array<uint8_t, 9> kInfoRequest{0x00, 0xAA, 0x55, 0xA5, 0x5A, 0xFF, 0x00, 0x33, 0x01};

int featureLength(int fd) {
    int size = 0;
    if (::ioctl(fd, HIDIOCGRDESCSIZE, &size) < 0 || size <= 0 || size > HID_MAX_DESCRIPTOR_SIZE)
        return -1;
    hidraw_report_descriptor raw{};
    raw.size = static_cast<uint32_t>(size);
    if (::ioctl(fd, HIDIOCGRDESC, &raw) < 0) return -1;
    const auto parsed = kzisp::parseReportDescriptor({raw.value, raw.size});
    return parsed.ok() ? parsed.summary->featureReportLength() : -1;
}

bool roundTrip(int fd, std::vector<uint8_t>& report) {
    std::fill(report.begin(), report.end(), uint8_t{0});
    std::copy(kInfoRequest.begin(), kInfoRequest.end(), report.begin());
    if (::ioctl(fd, HIDIOCSFEATURE(report.size()), report.data()) < 0) return false;
    report.assign(report.size(), 0);
    return ::ioctl(fd, HIDIOCGFEATURE(report.size()), report.data()) > 0;
}

// Mean µs per round trip, or a negative value on failure.
double timeRoundTrips(const std::string& path, int count, bool reopen, std::size_t length) {
    std::vector<uint8_t> report(length);
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return -1;
    const auto start = Clock::now();
    for (int k = 0; k < count; ++k) {
        if (reopen && k > 0) {
            ::close(fd);
            fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
            if (fd < 0) return -1;
        }
        if (!roundTrip(fd, report)) {
            ::close(fd);
            return -1;
        }
    }
    const auto elapsed = std::chrono::duration<double, std::micro>(Clock::now() - start);
    ::close(fd);
    return elapsed.count() / count;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: kzisp-hidraw-roundtrip PATH [COUNT]\n");
        return 2;
    }
    const std::string path = argv[1];
    const int count = argc > 2 ? std::atoi(argv[2]) : 1000;
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    const int length = fd < 0 ? -1 : featureLength(fd);
    if (fd >= 0) ::close(fd);
    if (length < 2 || count < 1) {
        std::fprintf(stderr, "kzisp-hidraw-roundtrip: %s: no feature report length\n",
                     path.c_str());
        return 1;
    }
    const auto size = static_cast<std::size_t>(length);
    const double kept = timeRoundTrips(path, count, false, size);
    const double reopened = timeRoundTrips(path, count, true, size);
    if (kept < 0 || reopened < 0) {
        std::perror("kzisp-hidraw-roundtrip");
        return 1;
    }
    std::printf(
        "hidraw round trip (%d x %d-byte feature report set+get): %.0f us on one handle, "
        "%.0f us with open and close per report\n",
        count, length, kept, reopened);
    return 0;
}
