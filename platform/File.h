// A file opened by name and closed with the object, and the one other file
// operation the settings files need (a rename).
#pragma once

#include <cstdint>
#include <string>

namespace platform {

class File {
public:
  File() = default;
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens `path` for reading (`readOnly`) or for reading and writing: an
  // existing file only (`mustExist`), or created when it is missing. A file
  // already open is closed first. False for an empty path or when the system
  // refuses.
  bool Open(const std::string& path, bool mustExist, bool readOnly);
  bool IsOpen() const { return descriptor_ >= 0; }
  // Size in bytes of an open regular file; -1 for anything else (a folder,
  // a device) or when nothing is open.
  int64_t RegularFileSize() const;
  void Close();

private:
  int descriptor_ = -1;
};

// Renames `from` to `to`, replacing whatever file `to` names; false when the
// system refuses.
bool RenameFile(const std::string& from, const std::string& to);

}  // namespace platform
