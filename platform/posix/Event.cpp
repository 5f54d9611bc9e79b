#include "platform/Event.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/Mutex.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point DeadlineAfter(uint32_t timeoutMs) {
  return Clock::now() + std::chrono::milliseconds(timeoutMs);
}

// One thread waiting in WaitForAny. Every event it waits on notifies it when
// set; the thread then tries to consume the events in order.
struct Waiter {
  Mutex mutex;
  ConditionVariable condition;
  bool notified GUARDED_BY(mutex) = false;

  void Notify() {
    MutexLock lock(mutex);
    notified = true;
    condition.NotifyOne();
  }
};

}  // namespace

// The event's state under a mutex, with a condition variable for its own
// waiters and the WaitForAny waiters that include it.
struct Event::System {
  System(bool manual, bool initiallySignalled)
      : signalled(initiallySignalled), manualReset(manual) {}

  bool TryConsumeLocked() REQUIRES(mutex) {
    if (!signalled) {
      return false;
    }
    if (!manualReset) {
      signalled = false;
    }
    return true;
  }

  bool TryConsume() EXCLUDES(mutex) {
    MutexLock lock(mutex);
    return TryConsumeLocked();
  }

  void AddWaiter(Waiter* waiter) EXCLUDES(mutex) {
    MutexLock lock(mutex);
    anyWaiters.push_back(waiter);
  }

  void RemoveWaiter(Waiter* waiter) EXCLUDES(mutex) {
    MutexLock lock(mutex);
    auto found = std::find(anyWaiters.begin(), anyWaiters.end(), waiter);
    if (found != anyWaiters.end()) {
      anyWaiters.erase(found);
    }
  }

  Mutex mutex;
  ConditionVariable signalledCondition;
  bool signalled GUARDED_BY(mutex);
  const bool manualReset;
  // Threads in WaitForAny that include this event.
  std::vector<Waiter*> anyWaiters GUARDED_BY(mutex);
};

Event::Event(ResetMode mode, bool initiallySignalled)
    : system_(std::make_unique<System>(mode == ResetMode::Manual, initiallySignalled)) {}

Event::~Event() = default;

void Event::Set() {
  System& s = *system_;
  MutexLock lock(s.mutex);
  s.signalled = true;
  if (s.manualReset) {
    s.signalledCondition.NotifyAll();
  } else {
    s.signalledCondition.NotifyOne();
  }
  for (Waiter* waiter : s.anyWaiters) {
    waiter->Notify();
  }
}

void Event::Reset() {
  MutexLock lock(system_->mutex);
  system_->signalled = false;
}

bool Event::IsSignalled() {
  MutexLock lock(system_->mutex);
  return system_->signalled;
}

bool Event::Wait(uint32_t timeoutMs) {
  System& s = *system_;
  const Clock::time_point deadline = DeadlineAfter(timeoutMs == kWaitForever ? 0 : timeoutMs);
  MutexLock lock(s.mutex);
  while (!s.signalled) {
    if (timeoutMs == kWaitForever) {
      lock.Wait(s.signalledCondition);
    } else if (!lock.WaitUntil(s.signalledCondition, deadline) && !s.signalled) {
      return false;
    }
  }
  return s.TryConsumeLocked();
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
    events[i]->system_->AddWaiter(&waiter);
  }
  const Clock::time_point deadline = DeadlineAfter(timeoutMs == kWaitForever ? 0 : timeoutMs);

  int result = -1;
  for (;;) {
    for (std::size_t i = 0; i < count && result < 0; ++i) {
      if (events[i]->system_->TryConsume()) {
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
    events[i]->system_->RemoveWaiter(&waiter);
  }
  return result;
}

}  // namespace platform
