// Files that hold secrets or say where they are (a camera's password file,
// the gateway's configuration and its users file): read only when no one but
// their owner may read or write them, as ssh treats a private key. The file
// must be a regular file (after symbolic links), owned by this process's
// user or by root, with no permission bits for its group or others; a file
// that fails gets a problem text that says how to mend it ("chmod 600 F"),
// never its content.
#pragma once

#include <cstddef>
#include <string>

namespace mediahost {

// The first line of the file at `path`, without its line end, at most 4096
// bytes. `what` names the file's purpose in the problem text ("password
// file"). False with `problem` set.
bool ReadPrivateLine(const std::string& path, const std::string& what, std::string& line,
                     std::string& problem);

// The whole file, at most `limit` bytes (a longer one is refused).
bool ReadPrivateFile(const std::string& path, const std::string& what, size_t limit,
                     std::string& content, std::string& problem);

}  // namespace mediahost
