/*
 * Loads the driver's library at run time and fills the public function pointers from it. Load
 * chooses the file and reports a failure on standard error, while Open loads it and resolves the
 * names. The pointers may be used only after Load has returned true, since a failed load can leave
 * some of them set.
 */
#include "DriverLibrary.h"

#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "LibraryLoader.h"
#include "ProjectInfo.h"

using korvel::ipcapture::LibraryLoader;

// The loader's name for the library is the one this build makes.
static_assert(std::string_view(LibraryLoader::kDefaultFileName) == projectinfo::kLibraryFileName,
              "LibraryLoader.h names another library file than the build makes");

DriverLibrary::DriverLibrary() : loader_(std::make_unique<LibraryLoader>()) {}

// Defined here because the unique_ptr needs the complete LibraryLoader to delete it, and the
// header only declares that type.
DriverLibrary::~DriverLibrary() = default;

bool DriverLibrary::Load(const std::string& path) {
  std::string file = path;
  if (file.empty()) {
    file = LibraryLoader::ProgramFolder() + projectinfo::kLibraryFileName;
    // With an error code, exists does not throw; a folder that cannot be examined counts as
    // lacking the file, and the bare name is tried.
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::u8path(file), error))
      file = projectinfo::kLibraryFileName;
  }
  std::string problem;
  if (Open(file, problem)) return true;
  // The bare name means the loader's own search was used, so the message names both places.
  if (file == projectinfo::kLibraryFileName) {
    std::fprintf(stderr,
                 "cannot load the capture driver: %s is neither in this program's folder nor "
                 "where the dynamic loader looks (%s); give --library PATH\n",
                 projectinfo::kLibraryFileName, problem.c_str());
  } else {
    std::fprintf(stderr, "cannot load %s: %s\n", file.c_str(), problem.c_str());
  }
  return false;
}

bool DriverLibrary::Open(const std::string& file, std::string& problem) {
  if (!loader_->Open(file, problem)) return false;
  create = loader_->Resolve<CreateIPCaptureFunction>("CreateIPCaptureEx3");
  destroy = loader_->Resolve<DeleteIPCaptureFunction>("DeleteIPCaptureEx3");
  initQuery = loader_->Resolve<InitCapabilityQueryFunction>("InitCapabilityQuery");
  startQuery = loader_->Resolve<StartCapabilityQueryFunction>("StartCapabilityQuery");
  terminateQuery = loader_->Resolve<TerminateCapabilityQueryFunction>("TerminateCapabilityQuery");
  uninitQuery = loader_->Resolve<UninitCapabilityQueryFunction>("UninitCapabilityQuery");
  // One missing name fails the whole load, and loaded_ is not set.
  if (!create || !destroy || !initQuery || !startQuery || !terminateQuery || !uninitQuery) {
    problem = "it lacks the driver's entry points";
    return false;
  }
  loaded_ = file;
  return true;
}
