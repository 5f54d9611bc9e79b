#include "driver/HostVersion.h"

#include "platform/SystemInfo.h"

namespace korvel {

HostVersion ReadHostVersion() {
  platform::ProductVersion numbers{};
  if (!platform::FindLibraryVersion(kHostCoreLibraryName, numbers)) {
    return kAssumedHostVersion;
  }
  return HostVersion{numbers[0], numbers[1], numbers[2], numbers[3]};
}

}  // namespace korvel
