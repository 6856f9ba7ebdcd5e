/*
 * Checks the INI reader and the profile writer against fixed texts. IniFile::parse reads UTF-8
 * with or without a byte-order mark and UTF-16LE with one, matches sections and keys without
 * regard to case, and keeps the first of repeated keys and sections; number text, the value length
 * cap and malformed bytes are tested apart, and random bytes must parse. writeProfileString
 * changes or adds one line in place, keeping every other byte, the encoding and the line ends, and
 * refuses text or files it cannot change, leaving them untouched.
 */
#include "settings/ini_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "profile_value_cases.h"
#include "settings/utf16.h"

namespace kzisp {
namespace {

// A folder of its own per test and process: ctest runs the tests of one binary in parallel.
std::filesystem::path testFolder() {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    return std::filesystem::path(testing::TempDir()) /
           ("kzisp_" + std::string(info->test_suite_name()) + "_" + info->name() + "_" +
            std::to_string(::getpid()));
}

// ASCII text as UTF-16LE with a byte-order mark, built independently of the code under test.
std::string u16(std::string_view ascii, bool bom = true) {
    // Only correct for ASCII input, since each byte just gets a zero high byte; bom=false is for
    // text appended to a string that already has its mark.
    std::string out = bom ? std::string("\xFF\xFE") : std::string();
    for (const char c : ascii) {
        out.push_back(c);
        out.push_back('\0');
    }
    return out;
}

// Inserts a carriage return before every line feed, so its input must use bare LF endings.
std::string withCrlf(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\n') out.push_back('\r');
        out.push_back(c);
    }
    return out;
}

// Each line probes one rule: padding round the brackets and the value is trimmed, quotes are
// stripped only when they pair, Number and number differ only in case, the comment line and the
// line without '=' are no keys, and the second uisettings header repeats the first section.
constexpr std::string_view kSample =
    "; a comment=not a key\n"
    "  [ UISettings ]  \n"
    "Title = Hello World \n"
    "quoted=\"  padded  \"\n"
    "half=\"open\n"
    "Number=42\n"
    "number=7\n"
    "Empty=\n"
    "noequals\n"
    "\n"
    "[Other]\n"
    "Title=Second\n"
    "[uisettings]\n"
    "Late=ignored\n";

struct EncodingCase {
    const char* name;
    std::string bytes;
    IniEncoding encoding;
};

class IniReadTest : public testing::TestWithParam<EncodingCase> {};

TEST_P(IniReadTest, ReadsTheSameValuesInEveryEncoding) {
    const IniFile ini = IniFile::parse(GetParam().bytes);
    EXPECT_EQ(ini.encoding(), GetParam().encoding);
    EXPECT_EQ(ini.readString("uisettings", "TITLE"), "Hello World");
    EXPECT_EQ(ini.readString("UISettings", "quoted"), "  padded  ");
    // An opening quote with no closing one stays part of the value.
    EXPECT_EQ(ini.readString("UISettings", "half"), "\"open");
    EXPECT_EQ(ini.readInt("UISettings", "Number"), 42);  // first occurrence wins
    EXPECT_TRUE(ini.hasKey("UISettings", "Empty"));
    EXPECT_EQ(ini.readString("UISettings", "Empty"), "");
    EXPECT_FALSE(ini.hasKey("UISettings", "Missing"));
    EXPECT_EQ(ini.readString("UISettings", "Missing"), "");
    EXPECT_EQ(ini.readInt("UISettings", "Missing"), 0);
    EXPECT_FALSE(ini.hasKey("UISettings", "noequals"));
    EXPECT_FALSE(ini.hasKey("UISettings", "; a comment"));
    EXPECT_EQ(ini.readString("Other", "Title"), "Second");
    // A repeated section is not read: a write goes to the first one only.
    EXPECT_FALSE(ini.hasKey("UISettings", "Late"));
    EXPECT_EQ(ini.readString("Nowhere", "Title"), "");
    // Sections come in file order with the spelling of their first header; the repeated header
    // adds none.
    EXPECT_EQ(ini.sections(), (std::vector<std::string>{"UISettings", "Other"}));
    EXPECT_EQ(ini.keys("uisettings"),
              (std::vector<std::string>{"Title", "quoted", "half", "Number", "Empty"}));
}

// The last argument names each instance after its case, so a failure shows which encoding broke.
INSTANTIATE_TEST_SUITE_P(
    Encodings, IniReadTest,
    testing::Values(EncodingCase{"Utf8Lf", std::string(kSample), IniEncoding::Utf8},
                    EncodingCase{"Utf8BomCrlf", "\xEF\xBB\xBF" + withCrlf(kSample),
                                 IniEncoding::Utf8},
                    EncodingCase{"Utf16Crlf", u16(withCrlf(kSample)), IniEncoding::Utf16Le},
                    EncodingCase{"Utf16Lf", u16(kSample), IniEncoding::Utf16Le}),
    [](const testing::TestParamInfo<EncodingCase>& param) { return param.param.name; });

// The table holds wine's readings (the Windows suite compares them with the profile
// functions themselves); each value is read from a file of both encodings.
TEST(IniRead, ValuesReadAsTheProfileFunctionsReadThem) {
    for (const test::ProfileValueCase& c : test::profileValueCases()) {
        SCOPED_TRACE("stored value [" + c.stored + "]");
        const std::string line = "[S]\r\nk=" + c.stored + "\r\n";
        // Each line is read once as UTF-8 without a mark and once converted to UTF-16LE behind FF
        // FE.
        for (const std::string& bytes : {line, "\xFF\xFE" + utf8ToUtf16Le(line)}) {
            const IniFile ini = IniFile::parse(bytes);
            EXPECT_EQ(ini.readString("S", "k"), c.text);
            EXPECT_EQ(ini.readInt("S", "k"), c.number);
            EXPECT_EQ(leadingNumber(ini.readString("S", "k")), c.leading);
        }
    }
}

TEST(IniRead, AValueWithoutADigitIsToldApartFromZero) {
    // zero, word and bare all hold text, but only zero has a digit; 0x carries the prefix and
    // nothing after it.
    const IniFile ini = IniFile::parse("[S]\nzero=0\nword=blue\nempty=\nquotes=''\nbare=0x\n");
    EXPECT_EQ(ini.readIntIfNumber("S", "zero"), 0);
    EXPECT_EQ(ini.readIntIfNumber("S", "word"), std::nullopt);
    EXPECT_EQ(ini.readIntIfNumber("S", "bare"), std::nullopt);
    // Nothing to read is the reader's default, as an absent key.
    EXPECT_EQ(ini.readIntIfNumber("S", "empty"), 0);
    EXPECT_EQ(ini.readIntIfNumber("S", "quotes"), 0);
    EXPECT_EQ(ini.readIntIfNumber("S", "absent"), 0);
}

TEST(IniRead, NumberTextTakesHexOnlyAfterThePrefix) {
    // Hex is read only after 0x or 0X, so 5E1B is refused rather than read as hex; surrounding
    // spaces and one sign are allowed, inner spaces and trailing letters are not, and anything
    // outside int64 is refused.
    const struct {
        const char* text;
        std::optional<int64_t> value;
    } cases[] = {
        {"0x0109", 265},
        {"265", 265},
        {"0X5e1B", 0x5E1B},
        {" -0x10 ", -16},
        {"+12", 12},
        {"5E1B", std::nullopt},
        {"0x", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"12abc", std::nullopt},
        {"1 2", std::nullopt},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"0x10000000000000000", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseNumberText(c.text), c.value) << c.text;
}

TEST(IniRead, LongValuesAreCutAt259Characters) {
    std::string eAcute;  // two bytes each in UTF-8, one code unit in UTF-16
    for (int i = 0; i < 300; ++i) eAcute += "\xC3\xA9";
    const IniFile utf8 = IniFile::parse("[S]\nk=" + eAcute + "\n");
    // The cut counts characters, not bytes: kProfileValueLimit characters of é are twice as many
    // UTF-8 bytes.
    EXPECT_EQ(utf8.readString("S", "k"), eAcute.substr(0, 2 * kProfileValueLimit));

    std::string utf16 = u16("[S]\r\nk=");
    // The same 300 characters in UTF-16LE must cut to the same UTF-8 text.
    for (int i = 0; i < 300; ++i) utf16 += std::string("\xE9\x00", 2);
    EXPECT_EQ(IniFile::parse(utf16).readString("S", "k"), eAcute.substr(0, 2 * kProfileValueLimit));

    const std::string exact(kProfileValueLimit, 'x');
    // A value one character over the limit loses just that character.
    EXPECT_EQ(IniFile::parse("[S]\nk=" + exact + "y\n").readString("S", "k"), exact);
}

TEST(IniRead, MalformedTextBecomesReplacementCharacters) {
    const std::string replacement = "\xEF\xBF\xBD";
    // An unpaired high surrogate, then an odd last byte.
    std::string bytes = u16("[S]\nk=");
    // D800 opens a surrogate pair that A does not close, and the final line feed is one byte short
    // of a code unit.
    bytes += std::string("\x00\xD8", 2) + std::string("A\x00", 2) + "\n";
    EXPECT_EQ(IniFile::parse(bytes).readString("S", "k"), replacement + "A" + replacement);
    // A proper pair stays one character.
    EXPECT_EQ(
        IniFile::parse(u16("[S]\nk=") + std::string("\x3D\xD8\x00\xDE", 4)).readString("S", "k"),
        "\xF0\x9F\x98\x80");
    // FF is never valid UTF-8, and C3 announces a continuation byte that ( is not; each becomes
    // one replacement and ( survives.
    EXPECT_EQ(IniFile::parse("[S]\nk=a\xFF\xC3(b\n").readString("S", "k"),
              "a" + replacement + replacement + "(b");
}

TEST(IniRead, AnyByteSoupParses) {
    // A fixed seed keeps the rounds reproducible; odd rounds start with the UTF-16LE mark.
    std::mt19937 random(1234);
    for (int round = 0; round < 300; ++round) {
        std::string bytes = round % 2 ? std::string("\xFF\xFE") : std::string();
        const std::size_t length = random() % 400;
        for (std::size_t i = 0; i < length; ++i) {
            // Two of three bytes come from this alphabet of INI syntax, surrogate halves and mark
            // bytes; sizeof - 1 leaves out the literal's terminating zero.
            static constexpr char kAlphabet[] = "[]=;\"\r\n \x00\xFF\xFE\xD8\xDCxX0a";
            bytes.push_back(random() % 3 ? kAlphabet[random() % (sizeof kAlphabet - 1)]
                                         : static_cast<char>(random()));
        }
        const IniFile ini = IniFile::parse(bytes);
        for (const std::string& section : ini.sections()) {
            for (const std::string& key : ini.keys(section)) {
                EXPECT_TRUE(ini.hasKey(section, key));
                // The number is discarded; reading it must merely not fail.
                ini.readInt(section, key);
            }
        }
    }
    // 4u << 20 gives a value of 4 MiB, still cut to the limit.
    const std::string huge = "[S]\nk=" + std::string(4u << 20, 'v');
    EXPECT_EQ(IniFile::parse(huge).readString("S", "k").size(), kProfileValueLimit);
}

TEST(IniRead, LoadTreatsAMissingOrStrangeFileAsEmpty) {
    const std::filesystem::path dir = testFolder();
    std::filesystem::remove_all(dir);
    // A folder named like an INI file must load as a missing file, not fail.
    std::filesystem::create_directories(dir / "folder.ini");
    std::ofstream(dir / "real.ini", std::ios::binary) << u16("[S]\r\nk=v\r\n");

    const IniFile missing = IniFile::load(dir / "missing.ini");
    EXPECT_FALSE(missing.exists());
    EXPECT_TRUE(missing.sections().empty());
    EXPECT_FALSE(IniFile::load(dir / "folder.ini").exists());
    const IniFile real = IniFile::load(dir / "real.ini");
    EXPECT_TRUE(real.exists());
    EXPECT_EQ(real.encoding(), IniEncoding::Utf16Le);
    EXPECT_EQ(real.readString("s", "K"), "v");
    std::filesystem::remove_all(dir);
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Gives each test an empty folder; write passes error_ so refusals can be checked to carry a
// message.
class ProfileWriteTest : public testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    void put(std::string_view bytes) { std::ofstream(file_, std::ios::binary) << bytes; }
    bool write(std::string_view section, std::string_view key, std::string_view value) {
        return writeProfileString(file_, section, key, value, error_);
    }

    const std::filesystem::path dir_ = testFolder();
    const std::filesystem::path file_ = dir_ / "board.INI";
    std::string error_;
};

// CRLF text whose count key differs in case from the name written and carries padding, followed by
// a blank line and a second Count under Other.
constexpr std::string_view kRolling =
    "; top\r\n"
    "[Rolling Code]\r\n"
    "Address = 0x100\r\n"
    "count= 00AB \r\n"
    "Step=1\r\n"
    "\r\n"
    "[Other]\r\n"
    "Count=9\r\n";

// Golden before and after texts; each case runs on the 8-bit file and on its UTF-16LE twin.
struct WriteCase {
    const char* name;
    std::string before;
    const char* section;
    const char* key;
    const char* value;
    std::string after;
};

// Writing Count to rolling CODE replaces 'count= 00AB ' with Count=00AC in the caller's spelling
// and without padding; New goes after Step=1, ahead of the blank line. A missing section goes at
// the end, an unended last line is ended first, and values with edge spaces, quotes or a vertical
// tab are written quoted.
const WriteCase kWriteCases[] = {
    {"ReplacesTheFirstKeyOfTheFirstSection", std::string(kRolling), "rolling CODE", "Count", "00AC",
     "; top\r\n[Rolling Code]\r\nAddress = 0x100\r\nCount=00AC\r\nStep=1\r\n\r\n[Other]\r\n"
     "Count=9\r\n"},
    {"AppendsAMissingKeyAtTheEndOfItsSection", std::string(kRolling), "Rolling Code", "New", "x",
     "; top\r\n[Rolling Code]\r\nAddress = 0x100\r\ncount= 00AB \r\nStep=1\r\nNew=x\r\n\r\n"
     "[Other]\r\nCount=9\r\n"},
    {"AppendsAMissingSection", std::string(kRolling), "Fresh", "k", "v",
     std::string(kRolling) + "[Fresh]\r\nk=v\r\n"},
    {"KeepsLfLineEnds", "[S]\nk=1\n\n[T]\nk=2\n", "T", "k", "3", "[S]\nk=1\n\n[T]\nk=3\n"},
    {"EndsAnUnendedLastLineBeforeAddingAKey", "[S]\nk=1", "S", "j", "2", "[S]\nk=1\nj=2\n"},
    {"EndsAnUnendedLastLineBeforeAddingASection", "[S]\nk=1", "T", "a", "b",
     "[S]\nk=1\n[T]\na=b\n"},
    {"AddsAKeyBelowABareHeader", "[S]\r\n[T]\r\n", "S", "k", "v", "[S]\r\nk=v\r\n[T]\r\n"},
    {"ChangesOnlyTheFirstOfDuplicates", "[S]\nk=1\nk=2\n[s]\nk=3\n", "s", "K", "9",
     "[S]\nK=9\nk=2\n[s]\nk=3\n"},
    {"QuotesAValueWhoseSpacesWouldBeLost", "[S]\r\nk=1\r\n", "S", "k", " a ",
     "[S]\r\nk=\" a \"\r\n"},
    {"QuotesAValueWhoseQuotesWouldBeLost", "[S]\r\nk=1\r\n", "S", "k", "'a'",
     "[S]\r\nk=\"'a'\"\r\n"},
    {"QuotesAValueWhoseOtherSpacesWouldBeLost", "[S]\r\nk=1\r\n", "S", "k", "a\v",
     "[S]\r\nk=\"a\v\"\r\n"},
};

TEST_F(ProfileWriteTest, KeepsEveryOtherLineInBothEncodings) {
    for (const WriteCase& c : kWriteCases) {
        for (const bool utf16 : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (utf16 ? " UTF-16" : " UTF-8"));
            put(utf16 ? u16(c.before) : c.before);
            ASSERT_TRUE(write(c.section, c.key, c.value)) << error_;
            EXPECT_EQ(readFile(file_), utf16 ? u16(c.after) : c.after);
            // Reading back through IniFile::load confirms the written value, quoted or not,
            // returns unchanged.
            EXPECT_EQ(IniFile::load(file_).readString(c.section, c.key), c.value);
        }
    }
}

TEST_F(ProfileWriteTest, KeepsTheUtf8MarkAndWritesOtherTextInTheFileEncoding) {
    put("\xEF\xBB\xBF[S]\r\n");
    ASSERT_TRUE(write("S", "k", "\xC3\xA9")) << error_;
    // The UTF-8 mark stays and é is written as its UTF-8 bytes.
    EXPECT_EQ(readFile(file_), "\xEF\xBB\xBF[S]\r\nk=\xC3\xA9\r\n");

    put(u16("[S]\r\n"));
    ASSERT_TRUE(write("S", "k", "\xC3\xA9\xF0\x9F\x98\x80")) << error_;
    // In the UTF-16LE file é becomes E9 00 and the four-byte character the surrogate pair 3D D8 00
    // DE; the closing line end is appended without a second mark.
    EXPECT_EQ(readFile(file_),
              u16("[S]\r\nk=") + std::string("\xE9\x00\x3D\xD8\x00\xDE", 6) + u16("\r\n", false));
}

TEST_F(ProfileWriteTest, CreatesAMissingFileAsUtf8WithCrlf) {
    ASSERT_TRUE(write("Rolling Code", "Count", "0001")) << error_;
    // A missing file is created as UTF-8 without a mark and with CRLF line ends; the next write
    // appends to it.
    EXPECT_EQ(readFile(file_), "[Rolling Code]\r\nCount=0001\r\n");
    ASSERT_TRUE(write("Rolling Code", "Step", "0002")) << error_;
    EXPECT_EQ(readFile(file_), "[Rolling Code]\r\nCount=0001\r\nStep=0002\r\n");
}

TEST_F(ProfileWriteTest, RefusesTextThatWouldNotReadBack) {
    // Refused: a line break or NUL anywhere, ']' in a section, an empty key, '=' in a key, a key
    // starting with ';' or '[', and a value that is not valid UTF-8.
    const struct {
        std::string section, key, value;
    } cases[] = {
        {"S", "k", "a\nb"}, {"S", "k", "a\rb"}, {"S", "k", std::string("a\0b", 3)},
        {"S\n", "k", "v"},  {"S]x", "k", "v"},  {"S", "k\r", "v"},
        {"S", "", "v"},     {"S", "a=b", "v"},  {"S", ";k", "v"},
        {"S", "[k", "v"},   {"S", "k", "\xFF"},
    };
    put("[S]\r\nk=old\r\n");
    for (const auto& c : cases) {
        // Cleared first so each refusal must set a message of its own.
        error_.clear();
        EXPECT_FALSE(write(c.section, c.key, c.value)) << c.section << "/" << c.key;
        EXPECT_FALSE(error_.empty());
    }
    EXPECT_EQ(readFile(file_), "[S]\r\nk=old\r\n");
}

TEST_F(ProfileWriteTest, LeavesFilesItCannotSafelyChange) {
    // A UTF-16LE text one byte past a whole code unit is refused and kept byte for byte.
    std::string damaged = u16("[S]\r\nk=1\r\n") + "x";  // odd length
    put(damaged);
    EXPECT_FALSE(write("S", "k", "2"));
    EXPECT_EQ(readFile(file_), damaged);

    put("[S]\r\nk=1\r\n");
    // Read-only for everyone; the failed write must leave the text as it was.
    std::filesystem::permissions(file_, std::filesystem::perms(0444));
    EXPECT_FALSE(write("S", "k", "2"));
    EXPECT_EQ(readFile(file_), "[S]\r\nk=1\r\n");

    EXPECT_FALSE(writeProfileString(dir_, "S", "k", "v", error_));  // a folder
    EXPECT_TRUE(std::filesystem::is_directory(dir_));
    std::ofstream(dir_ / "plain") << "x";
    EXPECT_FALSE(writeProfileString(dir_ / "plain" / "a.ini", "S", "k", "v", error_));
    // Exactly board.INI and plain remain, so no failed write left a file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 2);
}

}  // namespace
}  // namespace kzisp
