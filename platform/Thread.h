// A joinable thread that can be waited for with a time-out. Threads are never
// killed: an owner that gives up waiting goes on waiting (see the stop policy
// of the thread classes), so no object is destroyed under a live thread.
// Linux: std::thread; Windows: a thread of the run-time library
// (_beginthreadex).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Event.h"

namespace platform {

class Thread {
public:
  Thread();
  // Waits for a thread that is still running: never detaches it.
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Starts `body` on a new thread. False when a thread is held (call Join
  // first) or the system refuses a new thread. The name shows in debuggers
  // (and in `top -H`): on Linux its first 15 characters, on Windows all of it
  // where the system keeps thread descriptions.
  bool Start(const std::string& name, std::function<void()> body);

  // True while a started thread has not been joined yet.
  bool IsStarted() const;
  // True when a started thread has left its body.
  bool HasEnded();
  // True when called on this thread.
  bool IsCurrent() const;

  // Waits up to `timeoutMs` for the thread to end; true when it has ended and
  // was joined (or none was started). Must not be called on the thread itself.
  bool Join(uint32_t timeoutMs);
  // Waits without limit.
  void Join() { Join(kWaitForever); }

private:
  // The system's thread and what it shares with the running body
  // (platform/posix/, platform/windows/).
  struct System;
  const std::unique_ptr<System> system_;
};

// Raises the calling thread's priority one step above normal. Returns false
// when the process may not raise it (no privilege); that is not an error.
bool RaiseCurrentThreadPriority();

// Numeric id of the calling thread, unique in the system, never 0.
uint32_t CurrentThreadId();

// Sleeps the calling thread.
void SleepMs(uint32_t milliseconds);
// Sleeps the calling thread at least `microseconds`; the system may add a
// few tens of microseconds (see PreferPreciseSleeps).
void SleepUs(uint32_t microseconds);
// Asks the system to end the calling thread's sleeps as close to their time
// as it can, rather than gathering them for its own economy (which may add
// 50 us to each). False when it will not; that is not an error.
bool PreferPreciseSleeps();

// Lets other threads run.
void YieldProcessor();

}  // namespace platform
