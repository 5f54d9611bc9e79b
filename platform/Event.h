// Event objects: auto-reset (a signal releases one waiter and clears itself)
// or manual-reset (stays signalled until reset), waits with a time-out, and a
// wait for the first of several events. Linux: built on a mutex and condition
// variables; Windows: the system's unnamed event objects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

// Time-out value meaning "wait without limit".
constexpr uint32_t kWaitForever = 0xFFFFFFFFu;

class Event {
public:
  enum class ResetMode { Auto, Manual };

  explicit Event(ResetMode mode, bool initiallySignalled = false);
  ~Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Reset();
  // True when the event was signalled within the time-out (an auto-reset
  // event is consumed by the waiter that sees it).
  bool Wait(uint32_t timeoutMs);
  bool IsSignalled();

  // Largest number of events WaitForAny accepts.
  static constexpr std::size_t kMaxWaitObjects = 63;
  // Index of the first signalled event (consumed if auto-reset), or -1 on
  // time-out or when the arguments are refused (null, 0 or more than 63 events).
  static int WaitForAny(Event* const* events, std::size_t count, uint32_t timeoutMs);

private:
  // The system's event, or what stands for one (platform/posix/,
  // platform/windows/).
  struct System;
  const std::unique_ptr<System> system_;
};

}  // namespace platform
