// A file opened by name and closed with the object, the one other file
// operation the settings files need (a rename), and a check of a folder to
// write into. Paths are UTF-8 (on Windows
// they reach the system as UTF-16).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class File {
public:
  File();
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens `path` for reading (`readOnly`) or for reading and writing: an
  // existing file only (`mustExist`), or created when it is missing. A file
  // already open is closed first. False for an empty path or when the system
  // refuses.
  bool Open(const std::string& path, bool mustExist, bool readOnly);
  bool IsOpen() const;
  // Size in bytes of an open regular file; -1 for anything else (a folder,
  // a device) or when nothing is open.
  int64_t RegularFileSize() const;
  void Close();

private:
  // The system's open file (platform/posix/, platform/windows/); null while
  // closed.
  struct System;
  std::unique_ptr<System> system_;
};

// True when `path` names a folder that this process may make files in.
bool IsWritableFolder(const std::string& path);

// Renames `from` to `to`, replacing whatever file `to` names; false when the
// system refuses.
bool RenameFile(const std::string& from, const std::string& to);

// True when `name` can name a file of its own inside a folder: not empty,
// not "." or "..", without a path separator or a control byte. On Windows
// also without any of < > : " | ? * (a ':' would name a stream of another
// file), not ending in a dot or a blank, and not a device name (CON, PRN,
// AUX, NUL, COM1-9, LPT1-9, with or without an extension).
bool IsPlainFileName(const std::string& name);

}  // namespace platform
