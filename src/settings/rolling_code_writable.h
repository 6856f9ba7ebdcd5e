// Whether the rolling-code file can take the next serial, asked before anything is
// programmed: a serial must never go into a chip when it cannot be written back.
#pragma once

#include <filesystem>
#include <string>

namespace kzisp {

// The rolling-code file as each update will write it: its lock file made and locked, the
// file read and written back unchanged by the same atomic replace. So a read-only file, a
// folder we may not write (or that a sticky bit keeps us from replacing the file in) and a
// lock that cannot be made are all found here. False with a readable `error`.
bool rollingCodeWritable(const std::filesystem::path& file, std::string& error);

}  // namespace kzisp
