#include "simulator/LoopbackAddress.h"

#include "simulator/SystemProcess.h"

namespace simulator {

std::string LoopbackAddressForTest(unsigned index) {
  const unsigned pid = CurrentProcessNumber();
  const unsigned second = 1 + ((pid >> 16) & 31) + 32 * (index % 7);
  return "127." + std::to_string(second) + "." + std::to_string((pid >> 8) & 255) + "." +
         std::to_string(pid & 255);
}

}  // namespace simulator
