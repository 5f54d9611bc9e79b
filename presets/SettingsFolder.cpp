/*
 * Answers with a process-wide override when one is set, otherwise with the executable's folder;
 * the environment lookup stands apart and SettingsFolder does not consult it.
 */
#include "presets/SettingsFolder.h"

#include <cstdlib>

#include "platform/Mutex.h"
#include "platform/SystemInfo.h"

namespace {

struct FolderOverride {
  platform::Mutex lock;
  std::string folder GUARDED_BY(lock);
};

// Made on first use: loading the library runs no code.
FolderOverride& TheOverride() {
  static FolderOverride instance;
  return instance;
}

}  // namespace

std::string SettingsFolder() {
  FolderOverride& seam = TheOverride();
  {
    // Held until the returned copy is made, so a concurrent override cannot change the string
    // midway.
    platform::MutexLock guard(seam.lock);
    if (!seam.folder.empty()) {
      return seam.folder;
    }
  }
  return platform::ExecutableFolder();
}

std::string PresetFolderFromEnvironment() {
  const char* value = std::getenv(kPresetFolderVariable);
  std::string folder = value != nullptr ? value : "";
  // Either separator counts as an ending: "presets" becomes "presets/", while "presets\" stays as
  // it is.
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') {
    folder += '/';
  }
  return folder;
}

void OverrideSettingsFolderForTesting(const std::string& folder) {
  FolderOverride& seam = TheOverride();
  platform::MutexLock guard(seam.lock);
  seam.folder = folder;
}
