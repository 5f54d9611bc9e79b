// CEvent: an unnamed event that threads signal and wait on, auto-reset (a
// signal releases one waiter and clears itself) or manual-reset (it stays
// signalled until reset).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/Event.h"

namespace korvel {

class CEvent {
public:
  // Time-out value meaning "wait without limit".
  static constexpr uint32_t kInfinite = platform::kWaitForever;
  // Largest number of events WaitForAny accepts.
  static constexpr std::size_t kMaxWaitCount = 63;

  CEvent(bool initiallySignalled, bool manualReset);
  virtual ~CEvent();
  CEvent(const CEvent&) = delete;
  CEvent& operator=(const CEvent&) = delete;

  // True on success.
  bool Set();
  bool Reset();
  // True when the event was signalled within the time-out; an auto-reset
  // event is consumed by the waiter that sees it.
  bool Wait(uint32_t timeoutMs);

  // Waits until one of `count` events is signalled and returns its index
  // (0-based; an auto-reset event is consumed), or -1 on time-out. Refused with
  // -1 at once when `events` is null, holds a null entry, or count is 0 or
  // above kMaxWaitCount.
  static int WaitForAny(CEvent* const* events, std::size_t count, uint32_t timeoutMs);

private:
  platform::Event event_;
};

}  // namespace korvel
