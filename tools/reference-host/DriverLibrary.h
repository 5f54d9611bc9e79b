// The capture driver's shared library, loaded at run time (LibraryLoader.h),
// and its exported entry points.
#pragma once

#include <memory>
#include <string>

#include "Exports.h"

namespace korvel {
namespace ipcapture {
class LibraryLoader;
}
}  // namespace korvel

class DriverLibrary {
public:
  DriverLibrary();
  ~DriverLibrary();
  DriverLibrary(const DriverLibrary&) = delete;
  DriverLibrary& operator=(const DriverLibrary&) = delete;

  // Loads `path`, or when it is empty the library by its file name
  // (ProjectInfo.h: the versioned name on Linux, neworistra.dll on Windows):
  // from this program's own folder if it is there, else where the dynamic
  // loader finds it (Linux: this program's RUNPATH, which points at the
  // library of its build or its install tree, LD_LIBRARY_PATH, the system's
  // folders; Windows: the system's folders). False with a message on
  // standard error.
  bool Load(const std::string& path);
  // The file that was loaded (as the loader was given it).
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

  // Held apart: on Windows its header brings windows.h, whose macros
  // (GetUserName) must not meet the host interfaces in every file.
  std::unique_ptr<korvel::ipcapture::LibraryLoader> loader_;
  std::string loaded_;
};
