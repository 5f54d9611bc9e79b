// Loopback addresses for simulated cameras. Every test process gets
// addresses of its own in 127.0.0.0/8, so that tests never meet even when
// they run side by side outside a private network namespace. A process
// whose runner sets NEWORISTRA_OWN_NETWORK=1 has a network of its own and
// gets 127.0.0.1 to 127.0.0.7.
#pragma once

#include <string>

namespace simulator {

// A loopback address unique to this process; `index` (0..6) gives further
// addresses for tests that need several cameras.
std::string LoopbackAddressForTest(unsigned index = 0);

}  // namespace simulator
