// CStopSignal: a stop request that also reaches what a thread waits on. The
// thread registers the blocking operation it is about to wait on (an HTTP
// request, an RTSP exchange) with an AbortScope; Set, from any thread, marks
// the stop and aborts that operation, so its wait ends at once instead of at
// its time-out. A scope opened once the stop is set aborts its operation at
// once. The thread's own pauses wait on the signal too.
//
// One scope at a time: the signal belongs to one thread, which waits on one
// thing at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "platform/Event.h"
#include "platform/Mutex.h"

namespace korvel {

class CStopSignal {
public:
  CStopSignal() = default;
  CStopSignal(const CStopSignal&) = delete;
  CStopSignal& operator=(const CStopSignal&) = delete;

  bool IsSet() const { return set_.load(); }
  // Marks the stop and aborts the operation registered now, if any.
  void Set();
  // Clears the mark, for a thread that starts anew.
  void Reset();
  // Pauses up to `milliseconds`; true when the stop is set (before or meanwhile).
  bool Wait(uint32_t milliseconds);

  // While it lives, a Set aborts the operation through `abort` (called with
  // the signal's lock held, so never after the scope has ended).
  class AbortScope {
  public:
    AbortScope(CStopSignal& signal, std::function<void()> abort);
    ~AbortScope();
    AbortScope(const AbortScope&) = delete;
    AbortScope& operator=(const AbortScope&) = delete;

  private:
    CStopSignal& signal_;
  };

private:
  std::atomic<bool> set_{false};
  platform::Event event_{platform::Event::ResetMode::Manual};
  platform::Mutex lock_;
  std::function<void()> abort_ GUARDED_BY(lock_);
};

}  // namespace korvel
