#include "settings/rolling_code.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "recording_message_sink.h"

namespace kzisp {
namespace {

using test::RecordingMessageSink;
using test::ScratchFolder;
using test::ShownMessage;

constexpr std::string_view kTitle = "Updater";
constexpr uint32_t kFamily0 = 0;       // KZM30220
constexpr uint32_t kFamily1 = 11;      // KZR3011x, blank 0xFF
constexpr uint32_t kFamily1Zero = 13;  // KZR3088x, blank 0x00
constexpr uint32_t kFamily2 = 16;      // KZM32640

std::vector<uint8_t> bytesAt(const FirmwareImage& image, std::size_t offset, std::size_t n) {
    return {image.data.begin() + offset, image.data.begin() + offset + n};
}

TEST(RollingCodeFilePath, SitsBesideTheFirmwareWithItsName) {
    const struct {
        const char* firmware;
        const char* expected;
    } cases[] = {
        {"/fw/board.QFW", "/fw/board.INI"},
        {"board.hex", "board.INI"},
        {"/fw.d/app.v2.hex", "/fw.d/app.v2.INI"},
        {"/fw/noext", "/fw/noext.INI"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rollingCodeFilePath(c.firmware), std::filesystem::path(c.expected));
    }
}

TEST(ParseRollingValue, HexDigitsUpTo64Bits) {
    const struct {
        const char* text;
        std::optional<uint64_t> value;
    } cases[] = {
        {"", 0},
        {"0000ABCD", 0xABCD},
        {"89abcdef", 0x89ABCDEF},
        {"ffffffffffffffff", UINT64_MAX},
        {"0000000000000000000000FF", 0xFF},  // leading zeros do not count
        {"10000000000000000", std::nullopt},
        {"12G4", std::nullopt},
        {"0x12", std::nullopt},
        {"-1", std::nullopt},
        {" 1", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseRollingValue(c.text), c.value) << c.text;
}

TEST(RollingCodeActiveAtStart, NeedsFileModeTheMarkAndAPassedCheck) {
    EXPECT_TRUE(rollingCodeActiveAtStart(false, kFamily0, true, true));
    EXPECT_FALSE(rollingCodeActiveAtStart(true, kFamily0, true, true));
    EXPECT_FALSE(rollingCodeActiveAtStart(false, kFamily0, false, true));
    // A mark left from an earlier firmware whose file failed the check.
    EXPECT_FALSE(rollingCodeActiveAtStart(false, kFamily1, true, false));
    EXPECT_FALSE(rollingCodeActiveAtStart(false, 99, true, true));
}

class RollingCodeFileTest : public ::testing::Test {
  protected:
    RollingCodeFileTest() { image.fill(0xFF); }

    void writeIni(const std::string& keys) {
        file = folder.write("board.INI", "[Rolling Code]\r\n" + keys);
    }
    std::string count() const {
        return IniFile::load(file).readString(kRollingCodeSection, "Count");
    }
    bool check(uint32_t record) { return checkRollingCodeFile(file, record, image, sink, kTitle); }
    bool apply(uint32_t record) { return applyRollingCode(file, record, image, sink, kTitle); }
    bool advance(uint32_t record) {
        std::string error;
        const bool ok = advanceRollingCode(file, record, error);
        EXPECT_EQ(ok, error.empty()) << error;
        return ok;
    }
    std::vector<ShownMessage> told() const {
        return {{std::string(kRollingCodeMessage), std::string(kTitle)}};
    }

    ScratchFolder folder;
    std::filesystem::path file;
    RecordingMessageSink sink;
    FirmwareImage image;
};

TEST_F(RollingCodeFileTest, ReadsEveryKey) {
    writeIni("Address=0x1F0\r\nWord_Length=3\r\nByte_Length=2\r\nCount=00AB\r\nStep=1\r\n");
    const RollingCodeSettings s = readRollingCodeFile(file);
    EXPECT_EQ(s.address, 0x1F0);
    EXPECT_EQ(s.addressText, "0x1F0");
    EXPECT_TRUE(s.addressIsNumber);
    EXPECT_EQ(s.wordLength, 3);
    EXPECT_EQ(s.byteLength, 2);
    EXPECT_EQ(s.count, "00AB");
    EXPECT_EQ(s.step, "1");
    EXPECT_FALSE(
        readRollingCodeFile(IniFile::parse("[Rolling Code]\nAddress=zz\n")).addressIsNumber);
}

TEST_F(RollingCodeFileTest, ApplyWritesTheLowBytesLittleEndianAtTheFamilysOffset) {
    const struct {
        uint32_t record;
        const char* keys;
        std::size_t offset;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {kFamily0,
         "Address=0x100\r\nWord_Length=2\r\nCount=0000ABCD\r\n",
         0x200,
         {0xCD, 0xAB, 0x00, 0x00}},
        {kFamily1,
         "Address=0x1000\r\nWord_Length=1\r\nCount=89ABCDEF\r\n",
         0x1000,
         {0xEF, 0xCD, 0xAB, 0x89}},
        {kFamily2, "Address=32\r\nByte_Length=3\r\nCount=123456\r\n", 32, {0x56, 0x34, 0x12}},
        // Beyond the eighth byte come the zero high bytes of the 64-bit value.
        {kFamily1,
         "Address=0x40\r\nWord_Length=3\r\nCount=0000000001020304050607FF\r\n",
         0x40,
         {0xFF, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0x00, 0x00, 0x00, 0x00}},
        {kFamily2, "Address=0\r\nByte_Length=2\r\nCount=\r\n", 0, {0x00, 0x00}},
    };
    for (const auto& c : cases) {
        image.fill(0xEE);
        writeIni(c.keys);
        EXPECT_TRUE(apply(c.record)) << c.keys;
        EXPECT_EQ(bytesAt(image, c.offset, c.bytes.size()), c.bytes) << c.keys;
        if (c.offset > 0) {
            EXPECT_EQ(image.data[c.offset - 1], 0xEE) << c.keys;
        }
        EXPECT_EQ(image.data[c.offset + c.bytes.size()], 0xEE) << c.keys;
    }
    EXPECT_TRUE(sink.shown.empty());
}

TEST_F(RollingCodeFileTest, AdvanceAddsStepAndPadsLowerCase) {
    const struct {
        uint32_t record;
        const char* keys;
        const char* next;
    } cases[] = {
        {kFamily2, "Byte_Length=3\r\nCount=0000FF\r\nStep=000001\r\n", "000100"},
        {kFamily0, "Word_Length=1\r\nCount=FFFF\r\nStep=0001\r\n", "10000"},
        {kFamily1, "Word_Length=2\r\nCount=FFFFFFFFFFFFFFFF\r\nStep=2\r\n", "0000000000000001"},
        {kFamily1, "Word_Length=1\r\nCount=12\r\nStep=A0\r\n", "000000b2"},
        {kFamily0, "Count=\r\nStep=\r\n", "0"},
    };
    for (const auto& c : cases) {
        writeIni(c.keys);
        EXPECT_TRUE(advance(c.record)) << c.keys;
        EXPECT_EQ(count(), c.next) << c.keys;
    }
}

TEST_F(RollingCodeFileTest, AdvanceKeepsAnUnusableCount) {
    for (const char* keys :
         {"Word_Length=1\r\nCount=12Z4\r\nStep=1\r\n", "Word_Length=1\r\nCount=1\r\nStep=x\r\n",
          "Word_Length=65\r\nCount=1\r\nStep=1\r\n"}) {
        writeIni(keys);
        const std::string before = count();
        std::string error;
        EXPECT_FALSE(advanceRollingCode(file, kFamily0, error)) << keys;
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(count(), before);
    }
}

TEST_F(RollingCodeFileTest, ACountThatOutgrewItsFieldIsRefusedNextTime) {
    image.fill(0x00);
    writeIni("Address=0x10\r\nWord_Length=1\r\nCount=FFFF\r\nStep=0001\r\n");
    ASSERT_TRUE(check(kFamily0));
    ASSERT_TRUE(apply(kFamily0));
    ASSERT_TRUE(advance(kFamily0));
    EXPECT_EQ(count(), "10000");
    // The next Start must not program 0000 into the chip; the next load tells the user.
    image.fill(0xAA);
    EXPECT_FALSE(apply(kFamily0));
    EXPECT_EQ(bytesAt(image, 0x20, 2), (std::vector<uint8_t>{0xAA, 0xAA}));
    image.fill(0x00);
    sink.shown.clear();
    EXPECT_FALSE(check(kFamily0));
    EXPECT_EQ(sink.shown, told());
}

TEST_F(RollingCodeFileTest, CheckWantsTheAreaBlankForTheFamily) {
    const struct {
        uint32_t record;
        const char* keys;
        uint8_t blank;
        std::size_t first;
        std::size_t bytes;
    } cases[] = {
        {kFamily0, "Address=0x100\r\nWord_Length=2\r\n", 0x00, 0x200, 4},
        {kFamily1, "Address=0x100\r\nWord_Length=1\r\n", 0xFF, 0x100, 4},
        {kFamily1Zero, "Address=0x100\r\nWord_Length=1\r\n", 0x00, 0x100, 4},
        {kFamily2, "Address=0x100\r\nByte_Length=3\r\n", 0xFF, 0x100, 3},
    };
    for (const auto& c : cases) {
        writeIni(c.keys);
        image.fill(static_cast<uint8_t>(~c.blank));
        std::fill_n(image.data.begin() + c.first, c.bytes, c.blank);
        sink.shown.clear();
        EXPECT_TRUE(check(c.record)) << c.keys;
        EXPECT_TRUE(sink.shown.empty());
        for (const std::size_t at : {c.first, c.first + c.bytes - 1}) {
            image.data[at] = static_cast<uint8_t>(~c.blank);
            EXPECT_FALSE(check(c.record)) << c.keys << " byte " << at;
            image.data[at] = c.blank;
        }
        EXPECT_EQ(sink.shown.size(), 2u);
    }
}

TEST_F(RollingCodeFileTest, CheckRefusesWhatCannotBeWritten) {
    const struct {
        const char* keys;
        bool ok;
    } cases[] = {
        {"Word_Length=1\r\nCount=12345\r\n", false},  // longer than D
        {"Word_Length=1\r\nStep=00001\r\n", false},
        {"Word_Length=1\r\nCount=12G4\r\n", false},  // no hexadecimal value
        {"Word_Length=1\r\nStep=-1\r\n", false},
        {"Word_Length=0\r\nCount=1\r\n", false},  // no length: no digits
        {"Word_Length=-2\r\n", false},
        {"Address=0x1FFFF\r\nWord_Length=2\r\n", false},  // ends past the image
        {"Address=-1\r\nWord_Length=1\r\n", false},
        {"Address=0x1FFFF\r\nWord_Length=1\r\n", true},               // ends at the image's end
        {"Address=12abc\r\nWord_Length=1\r\n", false},                // no number
        {"Word_Length=5\r\nCount=000000000000000000001\r\n", false},  // D=20, 21 digits
        {"Word_Length=5\r\nCount=10000000000000000000\r\n", false},   // beyond 64 bits
        {"Word_Length=5\r\nCount=00001000000000000000\r\n", true},
        {"Word_Length=64\r\nCount=1\r\n", true},   // D=256
        {"Word_Length=65\r\nCount=1\r\n", false},  // D=260: a read would cut Count
    };
    for (const auto& c : cases) {
        writeIni(c.keys);
        image.fill(0x00);
        sink.shown.clear();
        EXPECT_EQ(check(kFamily0), c.ok) << c.keys;
        EXPECT_EQ(sink.shown, c.ok ? std::vector<ShownMessage>{} : told()) << c.keys;
        EXPECT_EQ(apply(kFamily0), c.ok) << c.keys;  // Start re-reads and refuses the same
    }
}

TEST_F(RollingCodeFileTest, MissingFileDisablesSilently) {
    file = folder.path() / "none.INI";
    EXPECT_FALSE(check(kFamily0));
    EXPECT_TRUE(sink.shown.empty());
}

}  // namespace
}  // namespace kzisp

namespace kzisp {
namespace {

// Serials taken at once by many threads and by a second process: each one once, and the
// file ends at the start value plus one step per serial handed out.
class TakeRollingCodeTest : public RollingCodeFileTest {
  protected:
    static constexpr int kThreads = 8;
    static constexpr int kTakesEach = 25;

    // Takes `n` serials, each into a fresh image, and returns them as numbers.
    std::vector<uint64_t> take(int n) {
        std::vector<uint64_t> serials;
        for (int i = 0; i < n; ++i) {
            auto own = std::make_unique<FirmwareImage>();
            std::string error;
            const std::optional<std::string> serial = takeRollingCode(file, kFamily2, *own, error);
            if (!serial) {
                ADD_FAILURE() << error;
                break;
            }
            const uint64_t value = parseRollingValue(*serial).value_or(0);
            // The image holds the serial it was given, least significant byte first.
            EXPECT_EQ(bytesAt(*own, 8, 2),
                      (std::vector<uint8_t>{uint8_t(value), uint8_t(value >> 8)}));
            serials.push_back(value);
        }
        return serials;
    }

    static void expectDistinctAndConsecutive(std::vector<uint64_t> serials, uint64_t first) {
        std::sort(serials.begin(), serials.end());
        for (std::size_t i = 0; i < serials.size(); ++i)
            ASSERT_EQ(serials[i], first + 3 * i) << "a serial was handed out twice or skipped";
    }
};

TEST_F(TakeRollingCodeTest, ParallelWorkersNeverShareASerial) {
    writeIni("Address=8\r\nByte_Length=2\r\nCount=0100\r\nStep=3\r\n");
    std::vector<std::vector<uint64_t>> taken(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([this, &taken, t] { taken[std::size_t(t)] = take(kTakesEach); });
    for (std::thread& thread : threads) thread.join();
    std::vector<uint64_t> all;
    for (const auto& some : taken) all.insert(all.end(), some.begin(), some.end());
    ASSERT_EQ(all.size(), std::size_t{kThreads * kTakesEach});
    expectDistinctAndConsecutive(all, 0x100);
    EXPECT_EQ(count(), "0358");  // 0x100 + 200 * 3
}

TEST_F(TakeRollingCodeTest, TwoProcessesSharingTheFileNeverShareASerial) {
    writeIni("Address=8\r\nByte_Length=2\r\nCount=0100\r\nStep=3\r\n");
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeFds[0]);
        const std::vector<uint64_t> mine = take(100);
        const auto size = static_cast<ssize_t>(mine.size() * sizeof(uint64_t));
        _exit(write(pipeFds[1], mine.data(), mine.size() * sizeof(uint64_t)) == size ? 0 : 1);
    }
    close(pipeFds[1]);
    std::vector<uint64_t> all = take(100);
    std::vector<uint64_t> theirs(100);
    const ssize_t got = read(pipeFds[0], theirs.data(), theirs.size() * sizeof(uint64_t));
    close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(got, static_cast<ssize_t>(theirs.size() * sizeof(uint64_t)));
    all.insert(all.end(), theirs.begin(), theirs.end());
    expectDistinctAndConsecutive(all, 0x100);
    EXPECT_EQ(count(), "0358");
}

TEST_F(TakeRollingCodeTest, AnUnusableFileGivesNoSerialAndChangesNothing) {
    writeIni("Address=8\r\nByte_Length=2\r\nCount=12345\r\nStep=1\r\n");  // longer than 4 digits
    std::string error;
    image.fill(0xEE);
    EXPECT_FALSE(takeRollingCode(file, kFamily2, image, error));
    EXPECT_NE(error.find(kRollingCodeMessage), std::string::npos) << error;
    EXPECT_EQ(count(), "12345");
    EXPECT_EQ(bytesAt(image, 8, 2), (std::vector<uint8_t>{0xEE, 0xEE}));
}

}  // namespace
}  // namespace kzisp
