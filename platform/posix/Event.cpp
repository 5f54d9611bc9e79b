#include "platform/Event.h"

#include <algorithm>
#include <chrono>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point DeadlineAfter(uint32_t timeoutMs) {
  return Clock::now() + std::chrono::milliseconds(timeoutMs);
}

}  // namespace

// One thread waiting in WaitForAny. Every event it waits on notifies it when
// set; the thread then tries to consume the events in order.
struct Event::Waiter {
  Mutex mutex;
  ConditionVariable condition;
  bool notified GUARDED_BY(mutex) = false;

  void Notify() {
    MutexLock lock(mutex);
    notified = true;
    condition.NotifyOne();
  }
};

Event::Event(ResetMode mode, bool initiallySignalled)
    : signalled_(initiallySignalled), manualReset_(mode == ResetMode::Manual) {}

Event::~Event() = default;

void Event::Set() {
  MutexLock lock(mutex_);
  signalled_ = true;
  if (manualReset_) {
    signalledCondition_.NotifyAll();
  } else {
    signalledCondition_.NotifyOne();
  }
  for (Waiter* waiter : anyWaiters_) {
    waiter->Notify();
  }
}

void Event::Reset() {
  MutexLock lock(mutex_);
  signalled_ = false;
}

bool Event::IsSignalled() {
  MutexLock lock(mutex_);
  return signalled_;
}

bool Event::TryConsumeLocked() {
  if (!signalled_) {
    return false;
  }
  if (!manualReset_) {
    signalled_ = false;
  }
  return true;
}

bool Event::TryConsume() {
  MutexLock lock(mutex_);
  return TryConsumeLocked();
}

bool Event::Wait(uint32_t timeoutMs) {
  const Clock::time_point deadline = DeadlineAfter(timeoutMs == kWaitForever ? 0 : timeoutMs);
  MutexLock lock(mutex_);
  while (!signalled_) {
    if (timeoutMs == kWaitForever) {
      lock.Wait(signalledCondition_);
    } else if (!lock.WaitUntil(signalledCondition_, deadline) && !signalled_) {
      return false;
    }
  }
  return TryConsumeLocked();
}

void Event::AddWaiter(Waiter* waiter) {
  MutexLock lock(mutex_);
  anyWaiters_.push_back(waiter);
}

void Event::RemoveWaiter(Waiter* waiter) {
  MutexLock lock(mutex_);
  auto found = std::find(anyWaiters_.begin(), anyWaiters_.end(), waiter);
  if (found != anyWaiters_.end()) {
    anyWaiters_.erase(found);
  }
}

int Event::WaitForAny(Event* const* events, std::size_t count, uint32_t timeoutMs) {
  if (events == nullptr || count == 0 || count > kMaxWaitObjects) {
    return -1;
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (events[i] == nullptr) {
      return -1;
    }
  }

  Waiter waiter;
  for (std::size_t i = 0; i < count; ++i) {
    events[i]->AddWaiter(&waiter);
  }
  const Clock::time_point deadline = DeadlineAfter(timeoutMs == kWaitForever ? 0 : timeoutMs);

  int result = -1;
  for (;;) {
    for (std::size_t i = 0; i < count && result < 0; ++i) {
      if (events[i]->TryConsume()) {
        result = static_cast<int>(i);
      }
    }
    if (result >= 0) {
      break;
    }
    MutexLock lock(waiter.mutex);
    bool timedOut = false;
    while (!waiter.notified && !timedOut) {
      if (timeoutMs == kWaitForever) {
        lock.Wait(waiter.condition);
      } else {
        timedOut = !lock.WaitUntil(waiter.condition, deadline) && !waiter.notified;
      }
    }
    if (timedOut) {
      break;
    }
    waiter.notified = false;
  }

  for (std::size_t i = 0; i < count; ++i) {
    events[i]->RemoveWaiter(&waiter);
  }
  return result;
}

}  // namespace platform
