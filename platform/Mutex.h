// Mutex: a plain (not recursive) lock that the thread-safety analysis knows,
// with MutexLock holding it for a scope, and ConditionVariable to wait on
// under it. Condition waits go through the guard, so the analysis sees the
// lock held again after each wait. Linux: std::mutex and
// std::condition_variable; Windows: a slim reader/writer lock taken
// exclusively and a condition variable of the system.
#pragma once

#include <chrono>
#include <memory>

#include "platform/ThreadSafety.h"

namespace platform {

class CAPABILITY("mutex") Mutex {
public:
  Mutex();
  ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void Lock() ACQUIRE();
  // Takes the lock only when it is free; true when taken.
  bool TryLock() TRY_ACQUIRE(true);
  void Unlock() RELEASE();

private:
  friend class MutexLock;
  // The system's lock (platform/posix/, platform/windows/).
  struct System;
  const std::unique_ptr<System> system_;
};

// Wakes threads that wait under a MutexLock. Notify with or without the
// lock held; waiters re-check their condition in a loop.
class ConditionVariable {
public:
  ConditionVariable();
  ~ConditionVariable();
  ConditionVariable(const ConditionVariable&) = delete;
  ConditionVariable& operator=(const ConditionVariable&) = delete;

  void NotifyOne();
  void NotifyAll();

private:
  friend class MutexLock;
  // The system's condition variable (platform/posix/, platform/windows/).
  struct System;
  const std::unique_ptr<System> system_;
};

class SCOPED_CAPABILITY MutexLock {
public:
  explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.Lock(); }
  ~MutexLock() RELEASE() { mutex_.Unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

  // Releases the lock while waiting for a notification (or a spurious
  // wake-up); the caller re-checks its condition in a loop. WaitUntil gives
  // up at the deadline: false when it has passed.
  void Wait(ConditionVariable& condition);
  bool WaitUntil(ConditionVariable& condition, std::chrono::steady_clock::time_point deadline);

private:
  Mutex& mutex_;
};

}  // namespace platform
