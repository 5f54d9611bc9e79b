// Facts about the test run shared by all test programs.
#pragma once

#include <string>

#include "simulator/ProgramSearch.h"

namespace testsupport {

// True when REQUIRE_PEERS=1: tests that need an independent peer (FFmpeg)
// must fail instead of skipping when it is absent.
bool PeersRequired();

}  // namespace testsupport

// Skips the current test when `program` is missing, or fails it when peers
// are required.
#define REQUIRE_PEER_PROGRAM(program)                                        \
  do {                                                                       \
    if (::simulator::FindProgram(program).empty()) {                         \
      if (::testsupport::PeersRequired()) {                                  \
        FAIL() << program << " is required (REQUIRE_PEERS=1) but not found"; \
      }                                                                      \
      GTEST_SKIP() << program << " not found";                               \
    }                                                                        \
  } while (0)
