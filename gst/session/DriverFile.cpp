#include "gst/session/DriverFile.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "host/LibraryLoader.h"

// The install tree's library folder seen from its plug-in folder ("../..").
#ifndef NEWORISTRA_GST_LIBRARY_FOLDER_FROM_PLUGIN
#define NEWORISTRA_GST_LIBRARY_FOLDER_FROM_PLUGIN ".."
#endif

namespace mediahost {

namespace {

using korvel::ipcapture::LibraryLoader;

constexpr const char kTraceVariable[] = "NEWORISTRA_TRACE";

// Loading is done one at a time in the process, and the trace variable set
// before the first load.
std::mutex& LoadLock() {
  static std::mutex lock;
  return lock;
}

void AskForTheTrace() {
  if (std::getenv(kTraceVariable) == nullptr) ::setenv(kTraceVariable, "1", 0);
}

bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

}  // namespace

DriverFile::DriverFile() : loader_(std::make_unique<LibraryLoader>()) {}

DriverFile::~DriverFile() { Unload(); }

std::string DriverFile::OwnFolder() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&DriverFile::OwnFolder), &info) == 0 ||
      info.dli_fname == nullptr) {
    return std::string();
  }
  const std::string file = info.dli_fname;
  const size_t separator = file.rfind('/');
  return separator == std::string::npos ? std::string() : file.substr(0, separator + 1);
}

std::vector<std::string> DriverFile::SearchOrder(const std::string& pluginFolder) {
  const std::string name = LibraryLoader::kDefaultFileName;
  std::vector<std::string> files;
  if (!pluginFolder.empty()) {
    files.push_back(pluginFolder + NEWORISTRA_GST_LIBRARY_FOLDER_FROM_PLUGIN "/" + name);
  }
  files.push_back(name);
  if (!pluginFolder.empty()) files.push_back(pluginFolder + name);
  return files;
}

bool DriverFile::Load(const std::string& path, std::string& problem) {
  std::lock_guard<std::mutex> lock(LoadLock());
  AskForTheTrace();
  if (!path.empty()) {
    std::string reason;
    if (Open(path, reason)) return true;
    problem = "cannot load the capture driver " + path + ": " + reason;
    return false;
  }
  std::string tried;
  for (const std::string& file : SearchOrder(OwnFolder())) {
    // A path with a folder is tried only where the file is.
    if (file.find('/') != std::string::npos && !Exists(file)) continue;
    std::string reason;
    if (Open(file, reason)) return true;
    tried += (tried.empty() ? "" : "; ") + file + ": " + reason;
  }
  problem = std::string("cannot find the capture driver ") + LibraryLoader::kDefaultFileName +
            " (installed, where the system's loader looks, or beside the plug-in)" +
            (tried.empty() ? std::string() : " (" + tried + ")") + ": set the library property";
  return false;
}

bool DriverFile::Open(const std::string& file, std::string& problem) {
  if (!loader_->Open(file, problem)) return false;
  DriverEntryPoints entries;
  entries.create = loader_->Resolve<CreateIPCaptureFunction>("CreateIPCaptureEx3");
  entries.destroy = loader_->Resolve<DeleteIPCaptureFunction>("DeleteIPCaptureEx3");
  entries.initQuery = loader_->Resolve<InitCapabilityQueryFunction>("InitCapabilityQuery");
  entries.startQuery = loader_->Resolve<StartCapabilityQueryFunction>("StartCapabilityQuery");
  entries.terminateQuery =
      loader_->Resolve<TerminateCapabilityQueryFunction>("TerminateCapabilityQuery");
  entries.uninitQuery = loader_->Resolve<UninitCapabilityQueryFunction>("UninitCapabilityQuery");
  if (!entries.create || !entries.destroy || !entries.initQuery || !entries.startQuery ||
      !entries.terminateQuery || !entries.uninitQuery) {
    loader_->Close();
    problem = "it lacks the driver's entry points";
    return false;
  }
  entries_ = entries;
  loaded_ = file;
  return true;
}

void DriverFile::Unload() {
  std::lock_guard<std::mutex> lock(LoadLock());
  loader_->Close();
  entries_ = DriverEntryPoints();
  loaded_.clear();
}

}  // namespace mediahost
