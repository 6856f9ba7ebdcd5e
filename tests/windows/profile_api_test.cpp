// The platform's profile functions themselves (wine's under the suite) on the table of
// stored values the settings tests pin: each value is written into a settings file, read
// back with GetPrivateProfileStringW, GetPrivateProfileIntW and StrToIntExW, and compared
// with the table and with the program's own reader on the same file.
#include <windows.h>
// After windows.h, which it needs.
#include <gtest/gtest.h>
#include <shlwapi.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "settings/ini_file.h"
#include "settings/profile_value_cases.h"

namespace kzisp {
namespace {

namespace fs = std::filesystem;

std::wstring wide(const std::string& utf8) {
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                      static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                        out.data(), n);
    return out;
}

std::string utf8(const std::wstring& text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

struct Reading {
    std::string text;
    int32_t number = 0;
    std::optional<int32_t> leading;
};

Reading readWithTheProfileFunctions(const fs::path& file, const std::wstring& key) {
    wchar_t buffer[260] = {};
    const DWORD length =
        GetPrivateProfileStringW(L"S", key.c_str(), L"", buffer, 260, file.c_str());
    Reading reading;
    reading.text = utf8(std::wstring(buffer, length));
    reading.number =
        static_cast<int32_t>(GetPrivateProfileIntW(L"S", key.c_str(), 0, file.c_str()));
    int value = 0;
    if (StrToIntExW(buffer, STIF_SUPPORT_HEX, &value)) reading.leading = value;
    return reading;
}

Reading readWithOurReader(const IniFile& ini, const std::string& key) {
    Reading reading;
    reading.text = ini.readString("S", key);
    reading.number = ini.readInt("S", key);
    reading.leading = leadingNumber(reading.text);
    return reading;
}

class ProfileApi : public ::testing::Test {
  protected:
    void SetUp() override {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        folder_ = fs::path(testing::TempDir()) / ("kzisp_profile_api_" + std::string(info->name()) +
                                                  "_" + std::to_string(GetCurrentProcessId()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // One key per case, K0, K1 ..., in the settings file's UTF-16LE with a byte-order mark
    // or in 8-bit text (which the platform reads in its code page, so ASCII cases only).
    void compare(bool utf16) {
        const std::vector<test::ProfileValueCase> cases = test::profileValueCases();
        std::string lines = "[S]\r\n";
        std::vector<std::size_t> written;
        for (std::size_t i = 0; i < cases.size(); ++i) {
            if (!utf16 && !test::isAscii(cases[i].stored)) continue;
            lines += "K" + std::to_string(i) + "=" + cases[i].stored + "\r\n";
            written.push_back(i);
        }
        const fs::path file = folder_ / (utf16 ? "utf16.ini" : "ansi.ini");
        {
            std::ofstream out(file, std::ios::binary);
            if (utf16) {
                const std::wstring text = L"\xFEFF" + wide(lines);
                out.write(reinterpret_cast<const char*>(text.data()),
                          static_cast<std::streamsize>(text.size() * sizeof(wchar_t)));
            } else {
                out << lines;
            }
        }
        const IniFile ours = IniFile::load(file);
        for (const std::size_t i : written) {
            const test::ProfileValueCase& c = cases[i];
            const std::string key = "K" + std::to_string(i);
            SCOPED_TRACE(key + ", stored value [" + c.stored + "]");
            const Reading platform = readWithTheProfileFunctions(file, wide(key));
            EXPECT_EQ(platform.text, c.text);
            EXPECT_EQ(platform.number, c.number);
            EXPECT_EQ(platform.leading, c.leading);
            const Reading own = readWithOurReader(ours, key);
            EXPECT_EQ(own.text, platform.text);
            EXPECT_EQ(own.number, platform.number);
            EXPECT_EQ(own.leading, platform.leading);
        }
    }

    fs::path folder_;
};

TEST_F(ProfileApi, Utf16FileReadsAsTheTableSays) {
    compare(true);
}

TEST_F(ProfileApi, EightBitFileReadsAsTheTableSays) {
    compare(false);
}

}  // namespace
}  // namespace kzisp
