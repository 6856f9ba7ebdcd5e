/*
 * Checks the notes unreadableSettingValues builds for INI values that should be numbers but do not
 * read as one. Each note names the section, key and text, and says that 0 was taken. The tests pin
 * down what counts as readable (a leading number, hexadecimal, quoted, negative) and what counts
 * as absent (empty, or empty quotes); neither kind appears in the notes.
 */
#include "settings/unreadable_setting_values.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kzisp {
namespace {

using Notes = std::vector<std::string>;

TEST(UnreadableSettingValues, NameTheKeyTheTextAndTheZeroTaken) {
    // SpecialPID2 lies past Count=2, so its CodeSecurity is not named. ProgramOneTime=1 is what
    // lengthens the CurVersion note with its consequence.
    const IniFile ini = IniFile::parse(
        "[UISettings]\nISPMSGFontColorB=blue\nISPMSGFontColorR=0xD7\nProgramOneTime=1\n"
        "CurVersion=v1.09\nCloseSetting=\nShowMessageBox=''\nACPowerCheck=0x\nISPTitle=T\n"
        "[SpecialPID]\nCount=2\n[SpecialPID0]\nCodeSecurity=high\n[SpecialPID1]\nCodeSecurity=1\n"
        "[SpecialPID2]\nCodeSecurity=beyond the count\n");
    // Notes come in file order, one per unreadable value. Text keys such as ISPTitle are not
    // checked, and empty or empty-quoted values (CloseSetting, ShowMessageBox) are absent, not
    // unreadable.
    EXPECT_EQ(unreadableSettingValues(ini),
              (Notes{"[UISettings] ISPMSGFontColorB \"blue\" is no number; 0 was taken.",
                     "[UISettings] CurVersion \"v1.09\" is no number; 0 was taken, so every "
                     "device counts as already updated and Start stays disabled.",
                     "[UISettings] ACPowerCheck \"0x\" is no number; 0 was taken.",
                     "[SpecialPID0] CodeSecurity \"high\" is no number; 0 was taken."}));
}

TEST(UnreadableSettingValues, WhatReadsAsANumberOrAsAbsentIsNotNamed) {
    // "20px" and "0x0109 (v1.09)" read by their leading number, '1' loses its quotes, -1 is a
    // number and an empty value counts as absent. VID=junk in a counted SpecialPID section is not
    // among the notes either.
    EXPECT_EQ(unreadableSettingValues(
                  IniFile::parse("[UISettings]\nCurVersion=0x0109 (v1.09)\nProgramOneTime='1'\n"
                                 "ISPMSGFontColorSize=20px\nCloseSetting=-1\nCheckBootLoaderID=\n"
                                 "[SpecialPID]\nCount=1\n[SpecialPID0]\nVID=junk\n")),
              Notes{});
    // A default-constructed file has no sections and gives no notes.
    EXPECT_EQ(unreadableSettingValues(IniFile{}), Notes{});
    // Without ProgramOneTime the version decides nothing.
    EXPECT_EQ(unreadableSettingValues(
                  IniFile::parse("[UISettings]\nCurVersion=new\n[SpecialPID]\nCount=some\n")),
              (Notes{"[UISettings] CurVersion \"new\" is no number; 0 was taken.",
                     "[SpecialPID] Count \"some\" is no number; 0 was taken."}));
}

}  // namespace
}  // namespace kzisp
