// The Windows halves of the seams, run under wine in CI: files with names outside any code
// page, the atomic replace, the lock, the private folder, the clock, and the HID backend
// over whatever devices the system lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "desktop/power_status_windows.h"
#include "files/atomic_file.h"
#include "files/file_lock.h"
#include "files/own_program.h"
#include "files/path_text.h"
#include "files/private_temp_folder.h"
#include "files/regular_file.h"
#include "hid/backends/system_hid_backend.h"
#include "hid/report_descriptor.h"
#include "timing/clock.h"

namespace kzisp {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh folder whose name mixes accented Latin and CJK characters. Every path the
// seams touch therefore passes through the UTF-8 path conversion.
class WindowsSeams : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / pathFromUtf8("kzisp-seams-Größe-固件");
        // Removing the folder first clears anything an earlier run left behind.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override {
        // The error_code overload keeps a failed cleanup from throwing out of TearDown.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    fs::path folder_;
};

// The name must come back unchanged from path to UTF-8. The file is then written, opened, read
// whole, and read again at an offset, all through the converted name.
TEST_F(WindowsSeams, NamesOutsideTheCodePageRoundTrip) {
    const std::string name = "Prüfung-固件-тест.bin";
    const fs::path file = folder_ / pathFromUtf8(name);
    EXPECT_EQ(utf8Of(file.filename()), name);
    std::string error;
    const std::vector<uint8_t> bytes{1, 2, 3, 4};
    ASSERT_TRUE(writeFileAtomically(file, bytes, error)) << error;
    RegularFile opened = RegularFile::open(file);
    ASSERT_TRUE(opened.isOpen()) << opened.error();
    EXPECT_EQ(opened.size(), 4u);
    std::vector<uint8_t> read(4);
    EXPECT_EQ(opened.read(read, error), 4u);
    EXPECT_EQ(read, bytes);
    std::vector<uint8_t> tail(2);
    // readAt fills the whole buffer from byte offset 2, so two bytes give the last two written: 3
    // and 4.
    EXPECT_TRUE(opened.readAt(2, tail));
    EXPECT_EQ(tail, (std::vector<uint8_t>{3, 4}));
}

// The second write replaces the first, leaving 2 bytes and a single directory entry, so no
// temporary file remains. Once every write bit is removed, a third write must fail with a message
// naming the read-only state and must leave the old contents in place.
TEST_F(WindowsSeams, AtomicReplaceKeepsOneFileAndRefusesReadOnly) {
    const fs::path file = folder_ / "target.ini";
    std::string error;
    const std::vector<uint8_t> first{'a'}, second{'b', 'c'};
    ASSERT_TRUE(writeFileAtomically(file, first, error)) << error;
    ASSERT_TRUE(writeFileAtomically(file, second, error)) << error;
    EXPECT_EQ(fs::file_size(file), 2u);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
    fs::permissions(file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_FALSE(writeFileAtomically(file, first, error));
    EXPECT_NE(error.find("read-only"), std::string::npos) << error;
    EXPECT_EQ(fs::file_size(file), 2u);
    // Windows deletes no read-only file.
    fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
}

// absent() separates a file that does not exist from one that exists but cannot be opened as a
// regular file, such as the folder.
TEST_F(WindowsSeams, RegularFileRefusesFoldersAndSaysWhatIsMissing) {
    EXPECT_FALSE(RegularFile::open(folder_).isOpen());
    const RegularFile missing = RegularFile::open(folder_ / "none.qfw");
    EXPECT_FALSE(missing.isOpen());
    EXPECT_TRUE(missing.absent());
}

// The second acquire must wait rather than fail. The flag is checked once while the first lock is
// held and again after the release; a call that returned empty at once would fail the final check.
TEST_F(WindowsSeams, TheLockExcludesASecondHolderUntilReleased) {
    const fs::path lockFile = folder_ / "serial.INI.lock";
    std::string error;
    auto held = ExclusiveFileLock::acquire(lockFile, error);
    ASSERT_TRUE(held) << error;
    bool secondGotIt = false;
    std::thread other([&] {
        std::string otherError;
        auto second = ExclusiveFileLock::acquire(lockFile, otherError);
        secondGotIt = second.has_value();
    });
    // 100 ms gives the other thread time to reach its acquire. If it got the lock during that
    // time, the flag would already be true.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(secondGotIt);
    // Destroying the held lock releases it, which lets the waiting thread's acquire return.
    held.reset();
    other.join();
    EXPECT_TRUE(secondGotIt);
}

// Calling ensure a second time on the folder it has just created must also succeed.
TEST_F(WindowsSeams, PrivateTempFolderIsCreatedAndAccepted) {
    const PrivateTempFolder temp(folder_);
    std::string reason;
    ASSERT_TRUE(temp.ensure(reason)) << reason;
    EXPECT_TRUE(fs::is_directory(temp.path()));
    EXPECT_TRUE(temp.ensure(reason)) << reason;
}

TEST(WindowsProgram, OwnPathIsThisExecutable) {
    const fs::path self = ownProgramPath();
    EXPECT_EQ(utf8Of(self.filename()), "test_windows_seams.exe");
    EXPECT_TRUE(fs::is_regular_file(self));
}

// Each length is waited 20 times. Every wait must last at least that length, and lateness is how
// much longer it took. For example, a 5 ms wait measured at 5300 us is 300 us late.
TEST(WindowsClock, WaitsLastAtLeastTheirLengthAndNotMuchMore) {
    SteadyClock clock;
    for (int ms : {1, 2, 5, 10}) {
        uint64_t worst = 0, total = 0;
        constexpr int kRounds = 20;
        for (int i = 0; i < kRounds; ++i) {
            const uint64_t start = clock.nowUs();
            clock.delayMs(ms);
            const uint64_t took = clock.nowUs() - start;
            EXPECT_GE(took, uint64_t(ms) * 1000);
            worst = std::max(worst, took - uint64_t(ms) * 1000);
            total += took - uint64_t(ms) * 1000;
        }
        // Generous: wine on a shared CI machine oversleeps; the figures are printed for the
        // record, and a real Windows machine is measured by the benchmark, not here.
        EXPECT_LT(worst, 50'000u) << ms << " ms";
        std::cout << ms << " ms waits: mean late " << total / kRounds << " us, worst " << worst
                  << " us\n";
    }
}

// This test only checks that the value read is one of the three known sources.
TEST(WindowsPower, ReadsThePowerSource) {
    WindowsPowerStatus power;
    const PowerSource source = power.powerSource();
    EXPECT_TRUE(source == PowerSource::Mains || source == PowerSource::Battery ||
                source == PowerSource::Unknown)
        << static_cast<int>(source);
}

// The system may list no devices at all, in which case only the final check runs. A device's
// descriptor must parse only when it is not empty.
TEST(WindowsHid, EnumeratesWhatTheSystemOffersAndReadsTheirCaps) {
    const auto backend = makeSystemHidBackend();
    const std::vector<HidDeviceInfo> devices = backend->enumerate();
    std::cout << devices.size() << " HID interface(s) listed\n";
    for (const HidDeviceInfo& device : devices) {
        EXPECT_FALSE(device.path.empty());
        const ReportDescriptorResult parsed = parseReportDescriptor(device.reportDescriptor);
        if (!device.reportDescriptor.empty()) {
            EXPECT_TRUE(parsed.ok()) << parsed.error;
        }
        std::cout << "  " << device.path << " feature length "
                  << (parsed.ok() ? parsed.summary->featureReportLength() : 0) << '\n';
    }
    // The C++ literal is the path \\?\hid#no_such_device. Opening a path no device has must report
    // NotFound rather than some other error.
    EXPECT_EQ(backend->open("\\\\?\\hid#no_such_device").error, HidError::NotFound);
}

}  // namespace
}  // namespace kzisp
