/*
 * Tests the rolling-code serial logic around the INI file that sits beside a firmware image and
 * holds Address, a length, Count and Step. checkRollingCodeFile validates the file against a
 * family record and the image at load. applyRollingCode writes the current Count into the image,
 * advanceRollingCode adds Step to Count in the file, and takeRollingCode does both for callers
 * that may run at the same time. The fixture wraps each call and keeps its refusal text, so tests
 * can check that every refusal names the file and the offending key and that a refused file is
 * left byte for byte. The last fixture takes serials from several threads and from a forked
 * process to show that no serial is handed out twice.
 */
#include "settings/rolling_code.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/scratch_folder.h"

namespace kzisp {
namespace {

using test::ScratchFolder;

constexpr uint32_t kFamily0 = 0;       // KZM30220
constexpr uint32_t kFamily1 = 11;      // KZR3011x, blank 0xFF
constexpr uint32_t kFamily1Zero = 13;  // KZR3088x, blank 0x00
constexpr uint32_t kFamily2 = 16;      // KZM32640

// Copies n bytes starting at offset; callers keep offset + n inside the image.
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
    // Only the last extension is replaced, or ".INI" is added when there is none, and the folder
    // is kept.
    for (const auto& c : cases) {
        EXPECT_EQ(rollingCodeFilePath(c.firmware), std::filesystem::path(c.expected));
    }
}

// Only bare hex digits parse. The empty string is 0, and the limit is the value rather than the
// digit count, so leading zeros past sixteen digits still parse.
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
    // Only this call returns true. Each later case changes one argument from it, and the unlisted
    // record 99 fails as well.
    EXPECT_TRUE(rollingCodeActiveAtStart(false, kFamily0, true, true));
    EXPECT_FALSE(rollingCodeActiveAtStart(true, kFamily0, true, true));
    EXPECT_FALSE(rollingCodeActiveAtStart(false, kFamily0, false, true));
    // A mark left from an earlier firmware whose file failed the check.
    EXPECT_FALSE(rollingCodeActiveAtStart(false, kFamily1, true, false));
    EXPECT_FALSE(rollingCodeActiveAtStart(false, 99, true, true));
}

class RollingCodeFileTest : public ::testing::Test {
  protected:
    // The image starts as all 0xFF; tests that need another blank value refill it.
    RollingCodeFileTest() { image.fill(0xFF); }

    void writeIni(const std::string& keys) {
        file = folder.write("board.INI", "[Rolling Code]\r\n" + keys);
    }
    std::string count() const {
        return IniFile::load(file).readString(kRollingCodeSection, "Count");
    }
    std::string bytes() const {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // The check at load; `refusal` keeps what it said.
    bool check(uint32_t record) {
        // found tells whether a file exists; for a found file the EXPECT requires that it is
        // usable exactly when it carries no refusal.
        const RollingCodeFileCheck result = checkRollingCodeFile(file, record, image);
        refusal = result.refusal;
        if (result.found) {
            EXPECT_EQ(result.usable(), refusal.empty()) << "a file either passes or says why";
        }
        return result.usable();
    }
    bool apply(uint32_t record) {
        const std::optional<std::string> refused = applyRollingCode(file, record, image);
        // applyRollingCode returns the refusal text, or nullopt on success, so an empty refusal
        // here means it succeeded.
        refusal = refused.value_or("");
        return !refused;
    }
    bool advance(uint32_t record) {
        std::string error;
        const bool ok = advanceRollingCode(file, record, error);
        // advanceRollingCode reports through both the bool and the error string, and the two must
        // agree.
        EXPECT_EQ(ok, error.empty()) << error;
        refusal = error;
        return ok;
    }

    ScratchFolder folder;
    std::filesystem::path file;
    FirmwareImage image;
    std::string refusal;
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
    EXPECT_TRUE(s.hasSection);
    // Files parsed from memory are read the same way. An address that is not a number only clears
    // addressIsNumber, and the section name matches without regard to case.
    EXPECT_FALSE(
        readRollingCodeFile(IniFile::parse("[Rolling Code]\nAddress=zz\n")).addressIsNumber);
    EXPECT_TRUE(readRollingCodeFile(IniFile::parse("[rolling code]\n")).hasSection);
    EXPECT_FALSE(readRollingCodeFile(IniFile::parse("[Rolling]\nCount=1\n")).hasSection);
}

TEST_F(RollingCodeFileTest, ApplyWritesTheLowBytesLittleEndianAtTheFamilysOffset) {
    const struct {
        uint32_t record;
        const char* keys;
        std::size_t offset;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {kFamily0,
         "Address=0x100\r\nWord_Length=2\r\nCount=0000ABCD\r\nStep=1\r\n",
         0x200,
         {0xCD, 0xAB, 0x00, 0x00}},
        {kFamily1,
         "Address=0x1000\r\nWord_Length=1\r\nCount=89ABCDEF\r\nStep=1\r\n",
         0x1000,
         {0xEF, 0xCD, 0xAB, 0x89}},
        {kFamily2,
         "Address=32\r\nByte_Length=3\r\nCount=123456\r\nStep=1\r\n",
         32,
         {0x56, 0x34, 0x12}},
        // Beyond the eighth byte come the zero high bytes of the 64-bit value.
        {kFamily1,
         "Address=0x40\r\nWord_Length=3\r\nCount=0000000001020304050607FF\r\nStep=1\r\n",
         0x40,
         {0xFF, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0x00, 0x00, 0x00, 0x00}},
    };
    // Family 0 counts Address in 16-bit words, so 0x100 lands at byte 0x200, while the other
    // families use byte offsets. Count 0000ABCD over two words is written as CD AB 00 00.
    for (const auto& c : cases) {
        // The 0xEE fill lets the checks below show that no byte just before or just after the area
        // was written.
        image.fill(0xEE);
        writeIni(c.keys);
        EXPECT_TRUE(apply(c.record)) << c.keys << refusal;
        EXPECT_EQ(bytesAt(image, c.offset, c.bytes.size()), c.bytes) << c.keys;
        if (c.offset > 0) {
            EXPECT_EQ(image.data[c.offset - 1], 0xEE) << c.keys;
        }
        EXPECT_EQ(image.data[c.offset + c.bytes.size()], 0xEE) << c.keys;
    }
}

TEST_F(RollingCodeFileTest, AdvanceAddsStepAndPadsLowerCase) {
    const struct {
        uint32_t record;
        const char* keys;
        const char* next;
    } cases[] = {
        {kFamily2, "Address=8\r\nByte_Length=3\r\nCount=0000FF\r\nStep=000001\r\n", "000100"},
        {kFamily1, "Address=8\r\nWord_Length=1\r\nCount=12\r\nStep=A0\r\n", "000000b2"},
        // Past the range the sum is stored as it is, one digit too long: never wrapped.
        {kFamily0, "Address=8\r\nWord_Length=1\r\nCount=FFFF\r\nStep=0001\r\n", "10000"},
        {kFamily1, "Address=8\r\nWord_Length=2\r\nCount=FFFFFFFFFFFFFFFF\r\nStep=2\r\n",
         "10000000000000001"},
        {kFamily1, "Address=8\r\nWord_Length=3\r\nCount=FFFFFFFFFFFFFFFF\r\nStep=1\r\n",
         "000000010000000000000000"},
    };
    // Sums are written in lower case and padded to the field width; for example 0x12 + 0xA0 = 0xB2
    // becomes 000000b2 for one 32-bit word, and FFFFFFFFFFFFFFFF + 1 still fits in the 24 digits
    // of three words.
    for (const auto& c : cases) {
        writeIni(c.keys);
        EXPECT_TRUE(advance(c.record)) << c.keys;
        EXPECT_EQ(count(), c.next) << c.keys;
    }
}

TEST_F(RollingCodeFileTest, AdvanceKeepsAnUnusableFileByteForByte) {
    // Each file fails one check: a non-hex Count, a non-hex or zero Step, a length over 64, or
    // empty values. advanceRollingCode must refuse, name the file and leave it unwritten.
    for (const char* keys : {"Address=8\r\nWord_Length=1\r\nCount=12Z4\r\nStep=1\r\n",
                             "Address=8\r\nWord_Length=1\r\nCount=1\r\nStep=x\r\n",
                             "Address=8\r\nWord_Length=1\r\nCount=1\r\nStep=0\r\n",
                             "Address=8\r\nWord_Length=65\r\nCount=1\r\nStep=1\r\n",
                             "Address=8\r\nCount=\r\nStep=\r\n"}) {
        writeIni(keys);
        const std::string before = bytes();
        std::string error;
        EXPECT_FALSE(advanceRollingCode(file, kFamily0, error)) << keys;
        EXPECT_NE(error.find(file.string()), std::string::npos) << error;
        EXPECT_EQ(bytes(), before);
    }
}

// The last serial goes out; every later one is refused, at load and at Start alike, and
// the refusal says the serials are used up. A wrapped Count would repeat serial 0000.
TEST_F(RollingCodeFileTest, TheLastSerialRunsAndEveryLaterOneIsRefused) {
    image.fill(0x00);
    // Count FFFE with Step 1 in a single 16-bit word leaves exactly two serials, FFFE and FFFF.
    writeIni("Address=0x10\r\nWord_Length=1\r\nCount=FFFE\r\nStep=0001\r\n");
    for (const char* serial : {"fffe", "ffff"}) {
        ASSERT_TRUE(check(kFamily0)) << refusal;
        image.fill(0x00);
        ASSERT_TRUE(apply(kFamily0)) << serial << refusal;
        // Word address 0x10 is byte 0x20, whose low byte holds FE on the first pass and FF on the
        // second.
        EXPECT_EQ(bytesAt(image, 0x20, 2)[0], 0xFE + (serial[3] == 'f' ? 1 : 0));
        image.fill(0x00);
        ASSERT_TRUE(advance(kFamily0));
    }
    // After the second advance Count holds the five-digit 10000, and every later call refuses it.
    EXPECT_EQ(count(), "10000");
    const std::string stored = bytes();
    image.fill(0xAA);
    EXPECT_FALSE(apply(kFamily0));
    EXPECT_EQ(bytesAt(image, 0x20, 2), (std::vector<uint8_t>{0xAA, 0xAA}));
    EXPECT_NE(refusal.find("Count=10000"), std::string::npos) << refusal;
    EXPECT_NE(refusal.find("used up"), std::string::npos) << refusal;
    image.fill(0x00);
    EXPECT_FALSE(check(kFamily0));
    EXPECT_FALSE(advance(kFamily0));
    EXPECT_EQ(bytes(), stored);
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
        writeIni(std::string(c.keys) + "Count=1\r\nStep=1\r\n");
        // The whole image gets the complement of the blank value and only the area is made blank,
        // so the pass depends on the area alone. The first and then the last byte of the area are
        // spoiled in turn to show that both ends are checked.
        image.fill(static_cast<uint8_t>(~c.blank));
        std::fill_n(image.data.begin() + c.first, c.bytes, c.blank);
        EXPECT_TRUE(check(c.record)) << c.keys << refusal;
        for (const std::size_t at : {c.first, c.first + c.bytes - 1}) {
            image.data[at] = static_cast<uint8_t>(~c.blank);
            EXPECT_FALSE(check(c.record)) << c.keys << " byte " << at;
            EXPECT_NE(refusal.find("Address="), std::string::npos) << refusal;
            EXPECT_NE(refusal.find("firmware has data"), std::string::npos) << refusal;
            image.data[at] = c.blank;
        }
    }
}

// Every way a file can fail, with the key the refusal must name: at load, and again at
// Start (which does not look at the area), and by the command line's take, which must
// then leave the file as it was.
TEST_F(RollingCodeFileTest, EachRefusalNamesTheFileAndTheKey) {
    // good is the sound baseline; each case below differs from it in one key or in the family.
    const std::string good = "Address=0x10\r\nWord_Length=1\r\nCount=0001\r\nStep=0001\r\n";
    // Worked limits: with Word_Length 5 on family 0 a Count has twenty digits, and
    // 10000000000000000000 is above 64 bits and refused, while 00001000000000000000 fits and
    // passes. A 16-bit Step of 8000 or more is refused and 7FFF passes.
    const struct {
        uint32_t record;
        std::string keys;
        const char* named;  // "" for a sound file
    } cases[] = {
        {kFamily0, good, ""},
        {kFamily0, "Word_Length=1\r\nCount=0001\r\nStep=0001\r\n", "Address"},
        {kFamily0, "Address=\r\nWord_Length=1\r\nCount=0001\r\nStep=0001\r\n", "Address"},
        {kFamily0, "Address=12abc\r\nWord_Length=1\r\nCount=1\r\nStep=1\r\n", "Address"},
        {kFamily0, "Address=-1\r\nWord_Length=1\r\nCount=1\r\nStep=1\r\n", "Address"},
        // Family 0 counts words: the chip is programmed from word 8 to word 0x1F7F on every
        // revision (the revision-1 layout is the shorter).
        {kFamily0, "Address=7\r\nWord_Length=1\r\nCount=1\r\nStep=1\r\n", "Address"},
        {kFamily0, "Address=8\r\nWord_Length=1\r\nCount=1\r\nStep=1\r\n", ""},
        {kFamily0, "Address=0x1F7F\r\nWord_Length=1\r\nCount=1\r\nStep=1\r\n", ""},
        {kFamily0, "Address=0x1F7F\r\nWord_Length=2\r\nCount=1\r\nStep=1\r\n", "Address"},
        {kFamily0, "Address=0x1F80\r\nWord_Length=1\r\nCount=1\r\nStep=1\r\n", "Address"},
        // The 16 KiB family-1 chip: its last four bytes, and four that would hang off its end.
        {kFamily1, "Address=0x3FFC\r\nWord_Length=1\r\nCount=1\r\nStep=1\r\n", ""},
        {kFamily1, "Address=0x3FFC\r\nWord_Length=2\r\nCount=1\r\nStep=1\r\n", "Address"},
        {kFamily0, "Address=0x10\r\nCount=1\r\nStep=1\r\n", "Word_Length"},
        {kFamily0, "Address=0x10\r\nWord_Length=0\r\nCount=1\r\nStep=1\r\n", "Word_Length"},
        {kFamily0, "Address=0x10\r\nWord_Length=-2\r\nCount=1\r\nStep=1\r\n", "Word_Length"},
        {kFamily0, "Address=0x10\r\nWord_Length=2x\r\nCount=1\r\nStep=1\r\n", "Word_Length"},
        {kFamily0, "Address=0x10\r\nWord_Length=65\r\nCount=1\r\nStep=1\r\n", "Word_Length"},
        {kFamily0, "Address=0x10\r\nWord_Length=64\r\nCount=1\r\nStep=1\r\n", ""},
        {kFamily2, "Address=0x10\r\nWord_Length=1\r\nCount=1\r\nStep=1\r\n", "Byte_Length"},
        {kFamily1, "Address=0x10\r\nByte_Length=4\r\nCount=1\r\nStep=1\r\n", "Word_Length"},
        {kFamily0, "Address=0x10\r\nWord_Length=1\r\nStep=1\r\n", "Count"},
        {kFamily0, "Address=0x10\r\nWord_Length=1\r\nCount=\r\nStep=1\r\n", "Count"},
        {kFamily0, "Address=0x10\r\nWord_Length=1\r\nCount=12G4\r\nStep=1\r\n", "Count"},
        {kFamily0, "Address=0x10\r\nWord_Length=1\r\nCount=0x12\r\nStep=1\r\n", "Count"},
        {kFamily0, "Address=0x10\r\nWord_Length=1\r\nCount=12345\r\nStep=1\r\n", "Count"},
        // A family-1 file (one 32-bit word, eight digits) on a family-0 chip.
        {kFamily0, "Address=0x10\r\nWord_Length=1\r\nCount=0000ABCD\r\nStep=00000001\r\n", "Count"},
        {kFamily0, "Address=0x10\r\nWord_Length=5\r\nCount=10000000000000000000\r\nStep=1\r\n",
         "Count"},
        {kFamily0, "Address=0x10\r\nWord_Length=5\r\nCount=00001000000000000000\r\nStep=1\r\n", ""},
        {kFamily0, "Address=0x10\r\nWord_Length=1\r\nCount=1\r\n", "Step"},
        {kFamily0, "Address=0x10\r\nWord_Length=1\r\nCount=1\r\nStep=0000\r\n", "Step"},
        {kFamily0, "Address=0x10\r\nWord_Length=1\r\nCount=1\r\nStep=-1\r\n", "Step"},
        {kFamily0, "Address=0x10\r\nWord_Length=1\r\nCount=1\r\nStep=00001\r\n", "Step"},
        // Half the range and more counts back (FFFF is -1 in two bytes).
        {kFamily0, "Address=0x10\r\nWord_Length=1\r\nCount=1\r\nStep=FFFF\r\n", "Step"},
        {kFamily0, "Address=0x10\r\nWord_Length=1\r\nCount=1\r\nStep=8000\r\n", "Step"},
        {kFamily0, "Address=0x10\r\nWord_Length=1\r\nCount=1\r\nStep=7FFF\r\n", ""},
        {kFamily1, "Address=0x10\r\nWord_Length=2\r\nCount=10\r\nStep=FFFFFFFFFFFFFFFF\r\n",
         "Step"},
        {kFamily2, "Address=0x10\r\nByte_Length=1\r\nCount=00\r\nStep=80\r\n", "Step"},
        {kFamily0, "", "[Rolling Code]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        file = folder.write("board.INI",
                            c.keys.empty() ? std::string() : "[Rolling Code]\r\n" + c.keys);
        const std::string before = bytes();
        // Family 0 areas are blank at 0x00 and the others here at 0xFF, so the blank-area check
        // passes and each case is decided by its keys.
        image.fill(c.record == kFamily0 ? 0x00 : 0xFF);
        const bool sound = std::string_view(c.named).empty();
        EXPECT_EQ(check(c.record), sound) << refusal;
        if (!sound) {
            // rfind at position 0 checks that the refusal begins with the file path followed by ":
            // ".
            EXPECT_EQ(refusal.rfind(file.string() + ": ", 0), 0u) << refusal;
            EXPECT_NE(refusal.find(c.named), std::string::npos) << refusal;
        }
        EXPECT_EQ(apply(c.record), sound) << refusal;
        if (!sound) {
            // A separate image filled with 0xEE shows that a refused take wrote none of its bytes.
            FirmwareImage taken;
            taken.fill(0xEE);
            std::string error;
            EXPECT_FALSE(takeRollingCode(file, c.record, taken, error));
            EXPECT_NE(error.find(c.named), std::string::npos) << error;
            EXPECT_TRUE(std::all_of(taken.data.begin(), taken.data.end(),
                                    [](uint8_t b) { return b == 0xEE; }));
        }
        // This comes after check, apply and take, so none of the three may have rewritten a
        // refused file.
        if (!sound) {
            EXPECT_EQ(bytes(), before) << "a refused file is left byte for byte";
        }
    }
}

TEST_F(RollingCodeFileTest, MissingFileDisablesSilently) {
    file = folder.path() / "none.INI";
    // A missing file is simply not found and gives no refusal at load, so rolling codes stay off
    // without a message.
    EXPECT_FALSE(checkRollingCodeFile(file, kFamily0, image).found);
    EXPECT_FALSE(check(kFamily0));
    EXPECT_TRUE(refusal.empty());
    // At Start a file that was there at load and is gone gives no serial.
    EXPECT_FALSE(apply(kFamily0));
    EXPECT_NE(refusal.find("gone"), std::string::npos) << refusal;
}

}  // namespace
}  // namespace kzisp

namespace kzisp {
namespace {

// Serials taken at once by many threads and by a second process: each one once, and the
// file ends at the start value plus one step per serial handed out.
class TakeRollingCodeTest : public RollingCodeFileTest {
  protected:
    // Eight threads with twenty-five takes each give the 200 serials that the final Count assumes.
    static constexpr int kThreads = 8;
    static constexpr int kTakesEach = 25;

    // Takes `n` serials, each into a fresh image, and returns them as numbers.
    std::vector<uint64_t> take(int n) {
        std::vector<uint64_t> serials;
        for (int i = 0; i < n; ++i) {
            // Each take gets its own image on the heap, so the threads never write into a shared
            // one.
            auto own = std::make_unique<FirmwareImage>();
            std::string error;
            const std::optional<std::string> serial = takeRollingCode(file, kFamily2, *own, error);
            if (!serial) {
                ADD_FAILURE() << error;
                break;
            }
            // The serial string comes back in hex and is turned into a number so it can be sorted
            // and compared.
            const uint64_t value = parseRollingValue(*serial).value_or(0);
            // The image holds the serial it was given, least significant byte first.
            EXPECT_EQ(bytesAt(*own, 8, 2),
                      (std::vector<uint8_t>{uint8_t(value), uint8_t(value >> 8)}));
            serials.push_back(value);
        }
        return serials;
    }

    // Works on a sorted copy. With Step 3 the i-th serial must equal first + 3 * i, so any repeat
    // or gap fails the assertion.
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
    // The child sends its serials to the parent through a pipe as raw uint64_t values.
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeFds[0]);
        const std::vector<uint64_t> mine = take(100);
        const auto size = static_cast<ssize_t>(mine.size() * sizeof(uint64_t));
        // _exit runs no destructors in the child, which leaves the shared scratch folder to the
        // parent; the exit status is 0 only if the whole write went through.
        _exit(write(pipeFds[1], mine.data(), mine.size() * sizeof(uint64_t)) == size ? 0 : 1);
    }
    close(pipeFds[1]);
    std::vector<uint64_t> all = take(100);
    std::vector<uint64_t> theirs(100);
    // One read of 800 bytes; a short read fails the size assertion after the child is reaped.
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
    // The refusal quotes the key together with its stored value.
    EXPECT_NE(error.find("Count=12345"), std::string::npos) << error;
    EXPECT_EQ(count(), "12345");
    EXPECT_EQ(bytesAt(image, 8, 2), (std::vector<uint8_t>{0xEE, 0xEE}));
}

// A run killed between creating its temporary file and renaming it leaves the file
// behind; the next one to hold the lock clears it, and nothing else.
TEST_F(TakeRollingCodeTest, TheLockHolderClearsWhatKilledWritersLeft) {
    writeIni("Address=8\r\nByte_Length=2\r\nCount=0100\r\nStep=3\r\n");
    // Stale names are a dot, the INI name, a dot and exactly six letters or digits. Each kept name
    // differs in one way: five or seven characters, a hyphen, another base name, no leading dot,
    // or an unrelated file.
    const std::vector<std::string> stale{".board.INI.a1B2c3", ".board.INI.zzzzzz"};
    const std::vector<std::string> kept{".board.INI.a1B2c",  ".board.INI.a1B2c3d",
                                        ".board.INI.a1-2c3", ".other.INI.a1B2c3",
                                        "board.INI.a1B2c3",  "notes.txt"};
    for (const std::string& name : stale) folder.write(name, "half a file");
    for (const std::string& name : kept) folder.write(name, "someone else's");
    std::string error;
    ASSERT_TRUE(takeRollingCode(file, kFamily2, image, error)) << error;
    for (const std::string& name : stale)
        EXPECT_FALSE(std::filesystem::exists(folder.path() / name)) << name;
    for (const std::string& name : kept)
        EXPECT_TRUE(std::filesystem::exists(folder.path() / name)) << name;

    // The stale files are made again to show that advanceRollingCode clears them too.
    for (const std::string& name : stale) folder.write(name, "half a file");
    ASSERT_TRUE(advanceRollingCode(file, kFamily2, error)) << error;
    for (const std::string& name : stale)
        EXPECT_FALSE(std::filesystem::exists(folder.path() / name)) << name;
    // Two serials were used, one by the take and one by the advance: 0x100 + 3 + 3 = 0x106.
    EXPECT_EQ(count(), "0106");
}

}  // namespace
}  // namespace kzisp
