// The capture driver's shared library as a media framework's plug-in loads
// it (host/LibraryLoader.h) and its entry points. Without a path given, the
// driver is looked for in this order:
//   1. the installed driver: the library folder of the install prefix the
//      plug-in itself is installed in (lib/<multiarch>/gstreamer-1.0 beside
//      lib/<multiarch>/libneworistra.so.1);
//   2. libneworistra.so.1 where the system's loader finds it (its folders,
//      LD_LIBRARY_PATH);
//   3. the one beside the plug-in (the build tree links it there).
// The driver's trace (its level 5 messages) reaches a host only when
// NEWORISTRA_TRACE=1 is in the environment when the library is loaded: the
// first load sets it, unless the process has set it already.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/Exports.h"

namespace korvel {
namespace ipcapture {
class LibraryLoader;
}
}  // namespace korvel

namespace mediahost {

struct DriverEntryPoints {
  CreateIPCaptureFunction create = nullptr;
  DeleteIPCaptureFunction destroy = nullptr;
  InitCapabilityQueryFunction initQuery = nullptr;
  StartCapabilityQueryFunction startQuery = nullptr;
  TerminateCapabilityQueryFunction terminateQuery = nullptr;
  UninitCapabilityQueryFunction uninitQuery = nullptr;
};

class DriverFile {
public:
  DriverFile();
  ~DriverFile();
  DriverFile(const DriverFile&) = delete;
  DriverFile& operator=(const DriverFile&) = delete;

  // Loads `path`, or when it is empty the first driver of the search order
  // that loads. False with `problem` set (every file tried, with the
  // system's reason).
  bool Load(const std::string& path, std::string& problem);
  // Unloads it: nothing it handed out may be used afterwards.
  void Unload();

  const DriverEntryPoints& Entries() const { return entries_; }
  // The file that was loaded.
  const std::string& Loaded() const { return loaded_; }

  // The files of the search order, for the plug-in in `pluginFolder`
  // (with a trailing separator).
  static std::vector<std::string> SearchOrder(const std::string& pluginFolder);
  // The folder of the program or plug-in this code is linked into.
  static std::string OwnFolder();

private:
  bool Open(const std::string& file, std::string& problem);

  std::unique_ptr<korvel::ipcapture::LibraryLoader> loader_;
  DriverEntryPoints entries_;
  std::string loaded_;
};

}  // namespace mediahost
