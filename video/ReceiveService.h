// CReceiveService: the receive loops of the process, which serve the UDP
// sockets (RTP and RTCP) of every stream of every driver. A few threads
// thus serve many streams, and each wake-up reads what many sockets hold.
//
// There is one loop for every two processors the process may run on, at
// least one and at most kMostLoops: one thread serves 500 D1 streams at 25
// pictures/s with two thirds of a processor, and on two processors one loop
// costs less per picture than two (fewer wake-ups, larger batches) and
// leaves the other processor to the host. An endpoint goes to the loop that serves
// the fewest busy endpoints; a new loop (a new thread) is taken only once
// the others serve kBusyEndpointsBeforeNewLoop busy endpoints each, so a few
// streams share one thread. Every loop's thread ends when it serves nothing,
// so a process without streams has none of them.
//
// The host's callbacks (frame sink, OnFrame) run on these threads: a host
// that takes long in one delays the other streams of its loop.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "video/ReceiveLoop.h"

namespace korvel {

class IReceiveEndpoint;

class CReceiveService {
public:
  static constexpr size_t kMostLoops = 4;
  static constexpr size_t kProcessorsPerLoop = 2;
  static constexpr size_t kBusyEndpointsBeforeNewLoop = 8;

  // Where an endpoint is served; empty when it is not.
  class Ticket {
  public:
    bool IsEmpty() const { return loop_ == nullptr; }

  private:
    friend class CReceiveService;
    CReceiveLoop* loop_ = nullptr;
    CReceiveLoop::Token token_ = 0;
  };

  // The process's service, made at the first call.
  static CReceiveService& Instance();

  CReceiveService();
  CReceiveService(const CReceiveService&) = delete;
  CReceiveService& operator=(const CReceiveService&) = delete;

  // Serves `endpoint` from now on (its socket must stay open until Remove);
  // false when no loop can (no poller, memory or thread).
  bool Add(IReceiveEndpoint& endpoint, Ticket& ticket);
  // Serves it no more (see CReceiveLoop::Remove) and empties the ticket.
  void Remove(Ticket& ticket);

  // True on a service thread inside a call into `endpoint`.
  static bool IsCallingInto(const IReceiveEndpoint& endpoint) {
    return CReceiveLoop::IsCallingInto(endpoint);
  }

  size_t LoopCount() const { return loopCount_; }

private:
  CReceiveLoop& ChooseLoop(const IReceiveEndpoint& endpoint);

  const size_t loopCount_;
  std::array<CReceiveLoop, kMostLoops> loops_;
};

}  // namespace korvel
