/*
 * Looks up the host library's version by its platform file name; the fallback is not below
 * kNoticeLevelHostVersion, so notices keep their level.
 */
#include "driver/HostVersion.h"

#include <string>

#include "platform/SystemInfo.h"

namespace korvel {

HostVersion ReadHostVersion() {
  platform::ProductVersion numbers{};
  const std::string fileName = platform::SharedLibraryFileName(kHostCoreLibraryBaseName);
  if (!platform::FindLibraryVersion(fileName.c_str(), numbers)) {
    return kAssumedHostVersion;
  }
  return HostVersion{numbers[0], numbers[1], numbers[2], numbers[3]};
}

}  // namespace korvel
