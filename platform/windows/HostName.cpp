#include "platform/HostName.h"

// Winsock brings the rest of the system headers.
#include <winsock2.h>

namespace platform {

bool GetHostName(std::string& name) {
  char buffer[128] = {};
  if (gethostname(buffer, sizeof(buffer) - 1) != 0) {
    // Winsock answers only once the host has started it; the system's own
    // name of the machine is the same name.
    DWORD size = sizeof(buffer) - 1;
    if (!GetComputerNameExA(ComputerNameDnsHostname, buffer, &size)) {
      return false;
    }
  }
  buffer[sizeof(buffer) - 1] = '\0';  // a cut name need not be terminated
  name = buffer;
  return true;
}

}  // namespace platform
