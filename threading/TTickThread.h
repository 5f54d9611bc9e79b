// TTickThread<T>: a tick thread whose tick is a member function of an owner
// object. Until SetOwner gives both the owner and the function, a tick does
// nothing. The owner stops the thread before it is destroyed; destroying the
// adapter stops it too (2000 ms).
#pragma once

#include <cstdint>

#include "threading/Optex.h"
#include "threading/TickThread.h"

namespace korvel {

template <typename T, typename Result = void>
class TTickThread final : public CTickThread {
public:
  using TickFunction = Result (T::*)();

  static constexpr uint32_t kDestructionStopTimeoutMs = 2000;

  explicit TTickThread(uint32_t periodMs) : CTickThread(periodMs) {}
  ~TTickThread() override { StopTick(kDestructionStopTimeoutMs); }

  // The object and member function each tick calls; the owner is not owned.
  void SetOwner(T* owner, TickFunction function) {
    COptexGuard guard(ownerLock_);
    owner_ = owner;
    function_ = function;
  }

private:
  void OnTick() override {
    T* owner = nullptr;
    TickFunction function = nullptr;
    {
      COptexGuard guard(ownerLock_);
      owner = owner_;
      function = function_;
    }
    if (owner != nullptr && function != nullptr) {
      (owner->*function)();
    }
  }

  COptex ownerLock_{COptex::kDefaultSpinCount};
  T* owner_ GUARDED_BY(ownerLock_) = nullptr;
  TickFunction function_ GUARDED_BY(ownerLock_) = nullptr;
};

}  // namespace korvel
