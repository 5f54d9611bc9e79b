// A source of received bytes: what a protocol reader pulls its input from.
// A TCP connection is one; tests and fuzzers use sources in memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/ReceiveStatus.h"

namespace platform {

class ByteSource {
public:
  virtual ~ByteSource() = default;

  // Stores up to `capacity` (at least 1) bytes at `buffer` and their number
  // in `received` (0 unless the result is Received, which stores at least
  // one). The result is Received, Closed, TimedOut or Failed. Blocks at most
  // for the source's receive time-out.
  virtual ReceiveStatus Receive(uint8_t* buffer, size_t capacity, size_t& received) = 0;
};

}  // namespace platform
