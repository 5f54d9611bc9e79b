#include "simulator/LoopbackAddress.h"

#include <cstdlib>
#include <cstring>

#include "simulator/SystemProcess.h"

namespace simulator {

std::string LoopbackAddressForTest(unsigned index) {
  // A runner that gives the process a network of its own says so; then the
  // addresses start at 127.0.0.1, the one from which a UDP socket under wine
  // sends whatever loopback address it was bound to.
  const char* ownNetwork = std::getenv("NEWORISTRA_OWN_NETWORK");
  if (ownNetwork != nullptr && std::strcmp(ownNetwork, "1") == 0) {
    return "127.0.0." + std::to_string(1 + index % 7);
  }
  const unsigned pid = CurrentProcessNumber();
  const unsigned second = 1 + ((pid >> 16) & 31) + 32 * (index % 7);
  return "127." + std::to_string(second) + "." + std::to_string((pid >> 8) & 255) + "." +
         std::to_string(pid & 255);
}

}  // namespace simulator
