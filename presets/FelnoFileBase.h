// CFelnoFileBase: a file opened by name, used by the settings document to
// tell whether a file exists and holds anything.
#pragma once

#include <string>

#include "platform/File.h"

class CFelnoFileBase {
public:
  CFelnoFileBase() = default;
  virtual ~CFelnoFileBase();
  CFelnoFileBase(const CFelnoFileBase&) = delete;
  CFelnoFileBase& operator=(const CFelnoFileBase&) = delete;

  // Opens `name` for reading only (`readOnly`) or for reading and writing; an
  // existing file only (`mustExist`) or created when missing. False for an
  // empty name or when the system refuses.
  bool Open(const std::string& name, bool mustExist, bool readOnly);
  // True when `name` is a regular file that holds at least one byte.
  bool IsNonEmptyFile(const std::string& name);
  bool Close();

private:
  platform::File file_;
};
