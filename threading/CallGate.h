// CCallGate: lets calls into an object pass until the object is closed, and
// tells its closer when the last call in progress has left. A call takes a
// Pass for its whole run; once the gate is closed, no Pass opens any more,
// and CloseAndWait returns when every Pass opened before has ended. A thread
// may hold several passes at once (a call that calls back into the object).
#pragma once

#include <cstdint>

#include "platform/Mutex.h"

namespace korvel {

class CCallGate {
public:
  CCallGate() = default;
  CCallGate(const CCallGate&) = delete;
  CCallGate& operator=(const CCallGate&) = delete;

  class Pass {
  public:
    explicit Pass(CCallGate& gate);
    ~Pass();
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;
    // False when the gate was closed: the call must not go on.
    explicit operator bool() const { return open_; }

  private:
    CCallGate& gate_;
    const bool open_;
  };

  // Closes the gate and waits for the calls in progress. Must not be called
  // inside a call through this gate.
  void CloseAndWait();

private:
  bool Enter();
  void Leave();

  platform::Mutex lock_;
  platform::ConditionVariable left_;
  uint32_t inside_ GUARDED_BY(lock_) = 0;
  bool closed_ GUARDED_BY(lock_) = false;
};

}  // namespace korvel
