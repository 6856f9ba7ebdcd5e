#include "settings/rolling_code_writable.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "files/atomic_file.h"
#include "files/file_lock.h"
#include "files/path_text.h"
#include "settings/rolling_code.h"

namespace kzisp {

bool rollingCodeWritable(const std::filesystem::path& file, std::string& error) {
    const std::optional<ExclusiveFileLock> lock =
        ExclusiveFileLock::acquire(rollingCodeLockPath(file), error);
    if (!lock) return false;
    // Under the lock no other run changes the file between the read and the write.
    std::vector<uint8_t> bytes;
    {
        // Closed before the write: Windows does not replace a file that is still open.
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!in.is_open() || in.bad()) {
            error = "cannot read " + utf8Of(file);
            return false;
        }
    }
    return writeFileAtomically(file, bytes, error);
}

}  // namespace kzisp
