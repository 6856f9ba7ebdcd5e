#include "cli/whole_lines.h"

#include <mutex>

namespace kzisp::cli {

void writeWhole(std::ostream& out, std::string_view text) {
    // One lock for every stream: the writers that share a stream share it.
    static std::mutex writing;
    std::lock_guard lock(writing);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
}

}  // namespace kzisp::cli
