// The capture driver's shared library, loaded at run time with dlopen, and
// its exported entry points.
#pragma once

#include <string>

#include "Exports.h"

class DriverLibrary {
public:
  DriverLibrary() = default;
  DriverLibrary(const DriverLibrary&) = delete;
  DriverLibrary& operator=(const DriverLibrary&) = delete;
  ~DriverLibrary();

  // Loads `path`, or when it is empty the library by its versioned name
  // (ProjectInfo.h): from this program's own folder if it is there, else
  // where the dynamic loader finds it (this program's RUNPATH, which points
  // at the library of its build or its install tree, LD_LIBRARY_PATH, the
  // system's folders). False with a message on standard error.
  bool Load(const std::string& path);
  // The file that was loaded (as dlopen was given it).
  const std::string& Loaded() const { return loaded_; }

  CreateIPCaptureFunction create = nullptr;
  DeleteIPCaptureFunction destroy = nullptr;
  InitCapabilityQueryFunction initQuery = nullptr;
  StartCapabilityQueryFunction startQuery = nullptr;
  TerminateCapabilityQueryFunction terminateQuery = nullptr;
  UninitCapabilityQueryFunction uninitQuery = nullptr;

private:
  // Opens `file` and resolves the entry points; false with `problem` set.
  bool Open(const std::string& file, std::string& problem);

  void* handle_ = nullptr;
  std::string loaded_;
};
