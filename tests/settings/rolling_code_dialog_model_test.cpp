/*
 * Tests the model behind the rolling-code dialog. It loads the [Rolling Code] section of a
 * board.INI for a given unit size, splits Count and Step into hexadecimal boxes ordered from the
 * highest address down, and checks each edit to those boxes. On accept it writes back only Count
 * and Step. Each test writes a fresh file through the fixture's open and then inspects the model
 * or the raw file bytes, so the write-back is checked byte for byte, CRLF line ends included.
 */
#include "settings/rolling_code_dialog_model.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "recording_message_sink.h"

namespace kzisp {
namespace {

using Texts = std::vector<std::string>;
using test::ScratchFolder;

class RollingCodeDialogModelTest : public ::testing::Test {
  protected:
    // Overwrites the same board.INI on every call, so one test can open several models in turn;
    // file keeps the path for read and fileBytes.
    RollingCodeDialogModel open(RollingCodeUnit unit, const std::string& keys) {
        file = folder.write("board.INI", "[Rolling Code]\r\n" + keys);
        return RollingCodeDialogModel::load(unit, file);
    }
    std::string read(std::string_view key) const {
        return IniFile::load(file).readString(kRollingCodeSection, key);
    }
    std::string fileBytes() const {
        std::ifstream in(file, std::ios::binary);
        // Reads the raw bytes so a test can prove that a refused accept left the file untouched.
        return {std::istreambuf_iterator<char>(in), {}};
    }

    ScratchFolder folder;
    std::filesystem::path file;
};

TEST_F(RollingCodeDialogModelTest, BoxesRunFromTheHighestAddressDown) {
    const RollingCodeDialogModel model =
        open(RollingCodeUnit::Word16, "Address=0x100\r\nWord_Length=3\r\nCount=1A\r\n");
    EXPECT_EQ(model.addressText(), "0x100");
    EXPECT_EQ(model.lengthText(), "3");
    EXPECT_EQ(model.lengthLabel(), "Word Length :");
    EXPECT_EQ(model.boxCount(), 3u);
    // Word16 boxes hold four hex digits each; the cases below show eight for Word32 and two for
    // Byte.
    EXPECT_EQ(model.boxDigits(), 4);
    EXPECT_FALSE(model.widenColumns());
    EXPECT_EQ(model.captions(), (Texts{"0x0102", "0x0101", "0x0100"}));
    EXPECT_EQ(model.valueBoxes(), (Texts{"0000", "0000", "001A"}));
    EXPECT_EQ(model.stepBoxes(), (Texts{"0000", "0000", "0000"}));
}

TEST_F(RollingCodeDialogModelTest, ValuesArePaddedOrCutToTheirDigits) {
    const struct {
        RollingCodeUnit unit;
        const char* keys;
        Texts values;
        Texts steps;
        const char* label;
        bool wide;
    } cases[] = {
        {RollingCodeUnit::Word16,
         "Word_Length=2\r\nCount=12\r\nStep=1\r\n",
         {"0000", "0012"},
         {"0000", "0001"},
         "Word Length :",
         false},
        {RollingCodeUnit::Word32,
         "Word_Length=1\r\nCount=12\r\n",
         {"00000012"},
         {"00000000"},
         "Word Length :",
         true},
        {RollingCodeUnit::Byte,
         "Byte_Length=2\r\nCount=123456\r\nStep=abcdef\r\n",
         {"34", "56"},
         {"CD", "EF"},
         "Byte Length :",
         false},
        {RollingCodeUnit::Word16, "Count=1234\r\n", {}, {}, "Word Length :", false},
    };
    // A Count longer than the boxes keeps its low digits, so 123456 in two byte boxes gives 34 and
    // 56. Without a length key there are no boxes at all, and valueText is then empty.
    for (const auto& c : cases) {
        const RollingCodeDialogModel model = open(c.unit, c.keys);
        EXPECT_EQ(model.valueBoxes(), c.values) << c.keys;
        EXPECT_EQ(model.stepBoxes(), c.steps) << c.keys;
        EXPECT_EQ(model.lengthLabel(), c.label) << c.keys;
        EXPECT_EQ(model.widenColumns(), c.wide) << c.keys;
        // valueText is the value boxes joined in order from the highest address down, so it must
        // equal the expected boxes concatenated.
        EXPECT_EQ(model.valueText(), [&] {
            std::string joined;
            for (const auto& box : c.values) joined += box;
            return joined;
        }()) << c.keys;
    }
}

TEST_F(RollingCodeDialogModelTest, OkWritesOnlyCountAndStep) {
    RollingCodeDialogModel model =
        open(RollingCodeUnit::Word32, "Address=0x2000\r\nWord_Length=2\r\nCount=0\r\nStep=1\r\n");
    // Box 1 is the lower word, so abc becomes 00000ABC there; the step edit at box 0 fills the
    // higher word, which gives Step 0000000100000001.
    EXPECT_TRUE(model.setValueBox(1, "abc"));
    EXPECT_TRUE(model.setStepBox(0, "1"));
    std::string error;
    ASSERT_TRUE(model.accept(error)) << error;
    // Address and Word_Length keep their text; only Count and Step change, in upper case and
    // padded to the full width.
    EXPECT_EQ(fileBytes(),
              "[Rolling Code]\r\nAddress=0x2000\r\nWord_Length=2\r\nCount=0000000000000ABC\r\n"
              "Step=0000000100000001\r\n");
}

TEST_F(RollingCodeDialogModelTest, OkWithoutALengthWritesEmptyCountAndStep) {
    const RollingCodeDialogModel model =
        open(RollingCodeUnit::Word16, "Address=0x100\r\nCount=1234\r\nStep=1\r\n");
    EXPECT_EQ(model.boxCount(), 0u);
    std::string error;
    ASSERT_TRUE(model.accept(error)) << error;
    // With no boxes the joined values are empty, so accept stores Count and Step as empty strings
    // while keeping the other keys.
    EXPECT_EQ(read("Count"), "");
    EXPECT_EQ(read("Step"), "");
    EXPECT_EQ(read("Address"), "0x100");
}

TEST_F(RollingCodeDialogModelTest, BoxesTakeOnlyWhatTheirEditsAccept) {
    RollingCodeDialogModel model = open(RollingCodeUnit::Word16, "Word_Length=2\r\n");
    // Refused edits are too many digits for the box, a non-hex digit, or an index past the boxes.
    // An empty edit is accepted and reads back as zeros.
    EXPECT_FALSE(model.setValueBox(0, "12345"));  // w is 4
    EXPECT_FALSE(model.setValueBox(0, "12G"));
    EXPECT_FALSE(model.setValueBox(2, "1"));
    EXPECT_FALSE(model.setStepBox(9, "1"));
    EXPECT_TRUE(model.setValueBox(0, ""));
    EXPECT_EQ(model.valueText(), "00000000");
}

TEST_F(RollingCodeDialogModelTest, AHandEditedNonHexCountIsNeverWrittenBack) {
    const RollingCodeDialogModel model =
        open(RollingCodeUnit::Word16, "Word_Length=1\r\nCount=12Z4\r\n");
    // The box shows the stored text unaltered, but accept refuses it with a message and leaves the
    // file as it was.
    EXPECT_EQ(model.valueBoxes(), (Texts{"12Z4"}));
    const std::string before = fileBytes();
    std::string error;
    EXPECT_FALSE(model.accept(error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(fileBytes(), before);
}

TEST_F(RollingCodeDialogModelTest, MoreBoxesThanTheDialogHasShowsNoneAndWritesNothing) {
    // Nine boxes, and a length near the int limit, both exceed what the dialog holds, so the model
    // shows no boxes rather than only some of them.
    for (const char* keys : {"Word_Length=9\r\nCount=1\r\n", "Word_Length=2000000000\r\n"}) {
        const RollingCodeDialogModel model = open(RollingCodeUnit::Word16, keys);
        EXPECT_TRUE(model.tooManyBoxes()) << keys;
        EXPECT_EQ(model.boxCount(), 0u);
        const std::string before = fileBytes();
        std::string error;
        EXPECT_FALSE(model.accept(error));
        EXPECT_EQ(fileBytes(), before);
    }
}

TEST_F(RollingCodeDialogModelTest, AChipWithoutARollingCodeShowsNoBoxes) {
    // With unit None the length is neither shown nor labelled even though the file has one; the
    // address text still shows.
    const RollingCodeDialogModel model =
        open(RollingCodeUnit::None, "Address=5\r\nWord_Length=2\r\n");
    EXPECT_EQ(model.boxCount(), 0u);
    EXPECT_EQ(model.addressText(), "5");
    EXPECT_EQ(model.lengthText(), "");
    EXPECT_EQ(model.lengthLabel(), "");
}

}  // namespace
}  // namespace kzisp
