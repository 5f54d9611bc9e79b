/*
 * Picks the process-wide override when one is set, otherwise the running program's folder. Both
 * functions reach the override through one shared static object and touch it under its mutex.
 */
#include "presets/SettingsFolder.h"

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
    platform::MutexLock guard(seam.lock);
    if (!seam.folder.empty()) {
      // The copy is made before the guard releases the lock.
      return seam.folder;
    }
  }
  return platform::ExecutableFolder();
}

void OverrideSettingsFolderForTesting(const std::string& folder) {
  FolderOverride& seam = TheOverride();
  platform::MutexLock guard(seam.lock);
  seam.folder = folder;
}
