/*
 * Loads the capture driver at run time and fills the function pointers through which the host
 * calls it. Load chooses the file and reports problems, while Open loads it and resolves the entry
 * points, succeeding only if all are present. The destructor unloads the library, so the pointers
 * must not be used after this object is gone.
 */
#include "DriverLibrary.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>

#include "ProjectInfo.h"

namespace {

// This program's folder, from /proc/self/exe; empty when it cannot be told.
std::string ProgramFolder() {
  char path[PATH_MAX];
  // readlink adds no terminating zero, so the string is built from the returned length.
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return std::string();
  const std::string program(path, static_cast<size_t>(length));
  return program.substr(0, program.rfind('/'));
}

template <typename Function>
Function Resolve(void* handle, const char* name) {
  return reinterpret_cast<Function>(dlsym(handle, name));
}

}  // namespace

DriverLibrary::~DriverLibrary() {
  if (handle_ != nullptr) dlclose(handle_);
}

bool DriverLibrary::Load(const std::string& path) {
  std::string file = path;
  if (file.empty()) {
    file = ProgramFolder() + "/" + projectinfo::kLibrarySoname;
    // A bare name without a slash makes dlopen search the loader's usual places instead of one
    // folder.
    if (access(file.c_str(), F_OK) != 0) file = projectinfo::kLibrarySoname;
  }
  std::string problem;
  if (Open(file, problem)) return true;
  if (file == projectinfo::kLibrarySoname) {
    std::fprintf(stderr,
                 "cannot load the capture driver: %s is neither in this program's folder nor "
                 "where the dynamic loader looks (%s); give --library PATH\n",
                 projectinfo::kLibrarySoname, problem.c_str());
  } else {
    std::fprintf(stderr, "cannot load %s: %s\n", file.c_str(), problem.c_str());
  }
  return false;
}

bool DriverLibrary::Open(const std::string& file, std::string& problem) {
  // RTLD_NOW makes unresolved symbols fail here rather than at a later call; RTLD_LOCAL keeps the
  // driver's symbols from serving libraries loaded afterwards.
  handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    problem = dlerror();
    return false;
  }
  create = Resolve<CreateIPCaptureFunction>(handle_, "CreateIPCaptureEx3");
  destroy = Resolve<DeleteIPCaptureFunction>(handle_, "DeleteIPCaptureEx3");
  initQuery = Resolve<InitCapabilityQueryFunction>(handle_, "InitCapabilityQuery");
  startQuery = Resolve<StartCapabilityQueryFunction>(handle_, "StartCapabilityQuery");
  terminateQuery = Resolve<TerminateCapabilityQueryFunction>(handle_, "TerminateCapabilityQuery");
  uninitQuery = Resolve<UninitCapabilityQueryFunction>(handle_, "UninitCapabilityQuery");
  // dlsym gives null for a missing name, so one check covers them all, and loaded_ is set only
  // after it passes.
  if (!create || !destroy || !initQuery || !startQuery || !terminateQuery || !uninitQuery) {
    problem = "it lacks the driver's entry points";
    return false;
  }
  loaded_ = file;
  return true;
}
