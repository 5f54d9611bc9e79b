// CForeignDatagrams: the datagrams a stream's RTP and RTCP ports dropped
// because they came from an address that is not the camera's, and the
// latest such address, so that a support engineer sees a sender that should
// not be there (or a camera that answers from another address). Counted on
// the receive threads without a lock; read for the trace on another thread.
#pragma once

#include <atomic>
#include <cstdint>

namespace korvel {

class CForeignDatagrams {
public:
  // One datagram from `address` (host order) dropped.
  void Count(uint32_t address) {
    latest_.store(address, std::memory_order_relaxed);
    count_.fetch_add(1, std::memory_order_relaxed);
  }
  uint64_t Total() const { return count_.load(std::memory_order_relaxed); }
  // The latest such address (host order); meaningful once Total() > 0.
  uint32_t Latest() const { return latest_.load(std::memory_order_relaxed); }

private:
  std::atomic<uint64_t> count_{0};
  std::atomic<uint32_t> latest_{0};
};

}  // namespace korvel
