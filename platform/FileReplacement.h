// Replacing a file's whole content in one step, so that a reader (or the
// next start after a crash or a full disk) finds either the old content or
// the new one, never a part: the new content goes to a temporary file in the
// same folder, is flushed to the disk, and then takes the old file's place
// by a rename. Linux: rename(2) and fsync of the file and its folder.
// Windows: MoveFileExW with MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH.
//
// A path that is a symbolic link keeps the link: the file it points to (at
// the end of a chain of links) is the one replaced. Paths are UTF-8.
#pragma once

#include <string>

namespace platform {

// Writes `bytes` as the whole content of `path`, creating the file when it is
// missing. False when any step failed: the file is then as it was, no
// temporary file is left, and `reason` holds the system's words for the step
// that failed ("No space left on device").
bool ReplaceFileContent(const std::string& path, const std::string& bytes, std::string& reason);

// The name a temporary file of ReplaceFileContent for a file of that name
// begins with (in the folder of the file replaced).
std::string TemporaryFilePrefix(const std::string& fileName);

// Removes the temporary files that replacements of `path` interrupted by a
// crash left beside the file it ends at. Only while no other replacement of
// that file can run (its writers hold one lock).
void RemoveLeftoverTemporaries(const std::string& path);

}  // namespace platform
