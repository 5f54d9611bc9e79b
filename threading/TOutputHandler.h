// TOutputHandler<T>: the output queue thread, which hands each queued
// COutputState to a member function of an owner object (output index and
// state; the function's result, if any, is ignored). Until SetOwner gives both
// the owner and the function, items are deleted without a call. The owner
// stops the thread before it is destroyed; destroying the handler stops it
// too (StopQueue).
#pragma once

#include <cstdint>

#include "threading/Optex.h"
#include "threading/OutputState.h"
#include "threading/QueueThread.h"

namespace korvel {

template <typename T, typename Result = void>
class TOutputHandler final : public CQueueThread<COutputState> {
public:
  using OutputFunction = Result (T::*)(uint32_t outputIndex, int32_t state);

  TOutputHandler() = default;
  ~TOutputHandler() override { StopQueue(); }

  // The object and member function each item is handed to; the owner is not
  // owned.
  void SetOwner(T* owner, OutputFunction function) {
    COptexGuard guard(ownerLock_);
    owner_ = owner;
    function_ = function;
  }

private:
  void HandleItem(COutputState& item) override {
    T* owner = nullptr;
    OutputFunction function = nullptr;
    {
      COptexGuard guard(ownerLock_);
      owner = owner_;
      function = function_;
    }
    if (owner != nullptr && function != nullptr) {
      (owner->*function)(item.outputIndex, item.state);
    }
  }

  COptex ownerLock_{COptex::kDefaultSpinCount};
  T* owner_ GUARDED_BY(ownerLock_) = nullptr;
  OutputFunction function_ GUARDED_BY(ownerLock_) = nullptr;
};

}  // namespace korvel
