#include "platform/HostName.h"

#include <unistd.h>

namespace platform {

bool GetHostName(std::string& name) {
  char buffer[128] = {};
  if (gethostname(buffer, sizeof(buffer) - 1) != 0) {
    return false;
  }
  buffer[sizeof(buffer) - 1] = '\0';  // a cut name need not be terminated
  name = buffer;
  return true;
}

}  // namespace platform
