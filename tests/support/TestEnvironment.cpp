/*
 * Reads REQUIRE_PEERS on each call; only the exact value "1" counts, so unset, "0" or "true" mean
 * no.
 */
#include "tests/support/TestEnvironment.h"

#include <cstdlib>
#include <string>

namespace testsupport {

bool PeersRequired() {
  const char* value = std::getenv("REQUIRE_PEERS");
  return value != nullptr && std::string(value) == "1";
}

}  // namespace testsupport
