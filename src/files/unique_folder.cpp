/*
 * Makes a new folder under parent, named with the prefix followed by eight random lowercase
 * letters or digits. It tries up to 64 names before giving up.
 */
#include "files/unique_folder.h"

#include <random>
#include <string>
#include <system_error>

namespace kzisp {

std::optional<std::filesystem::path> createUniqueFolder(const std::filesystem::path& parent,
                                                        std::string_view prefix) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    for (int attempt = 0; attempt < 64; ++attempt) {
        std::string name(prefix);
        // sizeof kLetters - 1 leaves out the terminating null, so each character is one of 36
        // symbols.
        for (int i = 0; i < 8; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
        const std::filesystem::path folder = parent / name;
        std::error_code ec;
        // create_directory is false for a name that is taken: try another.
        if (std::filesystem::create_directory(folder, ec)) {
            // Sets the new folder to owner read, write and execute only; an error here is not
            // checked, and the folder is returned regardless.
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::replace, ec);
            return folder;
        }
        // A real error, such as a missing parent, ends the search rather than trying another name.
        if (ec) return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace kzisp
