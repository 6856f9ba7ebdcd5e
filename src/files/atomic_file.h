// Writing a whole file so that readers see the old content or the new, never half of it:
// a temporary file in the same folder, flushed to disk, then renamed over the target.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace kzisp {

// Replaces the file at `path` with `bytes`. A file that exists keeps its permission bits
// and, where the writer may give it back (root, or the owner keeping its group), its owner
// and group: a run as root leaves a user's file the user's. A symbolic link is followed so that the
// link stays and its target gets the content; a file we may not write (or with no write permission
// bit at all) is refused and kept. On failure the old file is untouched, no temporary file is left
// behind, and `error` holds a readable reason.
bool writeFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                         std::string& error);

// Removes the temporary files that writes of `path` killed midway left beside it (or beside
// the file a link at `path` points to), known by the name pattern writeFileAtomically gives
// them. Only for a caller holding a lock that every writer of `path` takes: another
// writer's temporary file would go too.
void removeStaleTemporaries(const std::filesystem::path& path);

}  // namespace kzisp
