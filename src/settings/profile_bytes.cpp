#include "settings/profile_bytes.h"

#include <fstream>
#include <system_error>

namespace kzisp {

ProfileRead readProfileFile(const std::filesystem::path& path, std::string& bytes) {
    bytes.clear();
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (status.type() == std::filesystem::file_type::not_found) return ProfileRead::Absent;
    if (ec || status.type() != std::filesystem::file_type::regular) return ProfileRead::Unreadable;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) return ProfileRead::Unreadable;
    if (size > kProfileFileLimit) return ProfileRead::TooLarge;
    std::ifstream in(path, std::ios::binary);
    if (!in) return ProfileRead::Unreadable;
    bytes.resize(static_cast<std::size_t>(size));
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return in.bad() ? ProfileRead::Unreadable : ProfileRead::Read;
}

}  // namespace kzisp
