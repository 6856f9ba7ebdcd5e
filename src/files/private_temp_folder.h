// The per-user private temporary folder that holds the settings package and its extracted
// tree. Shared world-writable folders such as /tmp let another user plant a symlink or read
// what we write, so everything goes into "kzisp-<uid>", mode 0700, which is checked with
// lstat before every use: a real directory (never a symlink), owned by us, mode 0700.
// On Windows it is "kzisp-temp" under %LOCALAPPDATA%, created with an ACL that grants the
// user alone, and checked to be a real folder (no junction) that the user owns.
#pragma once

#include <filesystem>
#include <string>

namespace kzisp {

class PrivateTempFolder {
  public:
    // The folder "kzisp-<uid>" under `base`; tests hand their own base.
    explicit PrivateTempFolder(std::filesystem::path base);

    // The base the program uses: $XDG_RUNTIME_DIR when it is set and a writable directory,
    // else $TMPDIR when set, else /tmp.
    static std::filesystem::path defaultBase();

    // Creates the folder (mode 0700) when missing and checks it. False with a readable
    // reason when it is not ours alone; a folder we did not create is never chmod-ed.
    bool ensure(std::string& reason) const;

    const std::filesystem::path& path() const { return folder_; }
    std::filesystem::path zipFile() const { return folder_ / "SettingFiles.zip"; }
    std::filesystem::path extractionFolder() const { return folder_ / "SettingFiles"; }

  private:
    std::filesystem::path folder_;
};

// The lstat checks alone, for a folder that should already exist.
bool verifyPrivateFolder(const std::filesystem::path& folder, std::string& reason);

}  // namespace kzisp
