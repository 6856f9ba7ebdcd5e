// A scratch folder per test, and small file helpers for the settings package tests.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace kzisp::test {

namespace fs = std::filesystem;

// Gives each test its own empty folder under the system temporary directory, removed again when
// the test ends, plus static helpers that read and write whole files in binary mode so byte-exact
// comparisons hold.
class PackageTestFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        // Slashes are replaced because parameterised test names contain '/', which would otherwise
        // split the folder name into nested directories.
        for (char& c : name)
            if (c == '/') c = '_';
        // The process id keeps folders of concurrent test runs apart; for example suite "Ini",
        // test "Reads/0" in process 42 gives "kzisp-s-42-Ini-Reads_0".
        base_ = fs::temp_directory_path() / ("kzisp-s-" + std::to_string(::getpid()) + "-" + name);
        // A folder left behind by an earlier run with the same name is cleared first, so each test
        // starts empty.
        fs::remove_all(base_);
        fs::create_directories(base_);
    }
    void TearDown() override {
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::error_code ec;
        fs::remove_all(base_, ec);
    }

    const fs::path& base() const { return base_; }

    static void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
        // Parent folders are created so tests can write nested paths without preparing them first.
        fs::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    static void writeText(const fs::path& path, const std::string& text) {
        writeBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
    }
    static std::vector<uint8_t> readBytes(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        // If the file cannot be opened the stream buffer yields end-of-file at once, so the result
        // is an empty vector.
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static std::string readText(const fs::path& path) {
        const std::vector<uint8_t> bytes = readBytes(path);
        return {bytes.begin(), bytes.end()};
    }
    // Every path below `folder`, relative, to compare trees before and after.
    static std::set<std::string> listing(const fs::path& folder) {
        std::set<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(folder))
            names.insert(fs::relative(e.path(), folder).string());
        return names;
    }
    // ASCII text as UTF-16LE with a byte-order mark and CRLF, as UISettings.ini is.
    static std::vector<uint8_t> utf16Ini(const std::string& ascii) {
        std::vector<uint8_t> out{0xFF, 0xFE};
        for (char c : ascii) {
            // Each newline becomes CR then LF, and every character is widened to two bytes, low
            // byte first; for example "a\n" gives FF FE 61 00 0D 00 0A 00.
            if (c == '\n') out.insert(out.end(), {'\r', 0});
            out.push_back(static_cast<uint8_t>(c));
            out.push_back(0);
        }
        return out;
    }

  private:
    fs::path base_;
};

}  // namespace kzisp::test
