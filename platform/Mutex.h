// Mutex: a plain (not recursive) lock that the thread-safety analysis knows,
// with MutexLock holding it for a scope, and ConditionVariable to wait on
// under it. Condition waits go through the guard, so the analysis sees the
// lock held again after each wait. Linux: std::mutex and
// std::condition_variable; Windows: a slim reader/writer lock taken
// exclusively and a condition variable of the system.
#pragma once

#include <chrono>

#if !defined(_WIN32)
#include <condition_variable>
#include <mutex>
#endif

#include "platform/ThreadSafety.h"

namespace platform {

class CAPABILITY("mutex") Mutex {
public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

#if defined(_WIN32)
  void Lock() ACQUIRE();
  // Takes the lock only when it is free; true when taken.
  bool TryLock() TRY_ACQUIRE(true);
  void Unlock() RELEASE();
#else
  void Lock() ACQUIRE() { mutex_.lock(); }
  // Takes the lock only when it is free; true when taken.
  bool TryLock() TRY_ACQUIRE(true) { return mutex_.try_lock(); }
  void Unlock() RELEASE() { mutex_.unlock(); }
#endif

private:
  friend class MutexLock;
#if defined(_WIN32)
  void* lock_ = nullptr;  // an SRWLOCK, whose initial state is all zero
#else
  std::mutex mutex_;
#endif
};

// Wakes threads that wait under a MutexLock. Notify with or without the
// lock held; waiters re-check their condition in a loop.
class ConditionVariable {
public:
  ConditionVariable() = default;
  ConditionVariable(const ConditionVariable&) = delete;
  ConditionVariable& operator=(const ConditionVariable&) = delete;

#if defined(_WIN32)
  void NotifyOne();
  void NotifyAll();
#else
  void NotifyOne() { condition_.notify_one(); }
  void NotifyAll() { condition_.notify_all(); }
#endif

private:
  friend class MutexLock;
#if defined(_WIN32)
  void* condition_ = nullptr;  // a CONDITION_VARIABLE, whose initial state is all zero
#else
  std::condition_variable condition_;
#endif
};

class SCOPED_CAPABILITY MutexLock {
public:
#if defined(_WIN32)
  explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.Lock(); }
  ~MutexLock() RELEASE() { mutex_.Unlock(); }
#else
  explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : lock_(mutex.mutex_) {}
  ~MutexLock() RELEASE() = default;
#endif
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

  // Releases the lock while waiting for a notification (or a spurious
  // wake-up); the caller re-checks its condition in a loop. WaitUntil gives
  // up at the deadline: false when it has passed.
#if defined(_WIN32)
  void Wait(ConditionVariable& condition);
  bool WaitUntil(ConditionVariable& condition, std::chrono::steady_clock::time_point deadline);
#else
  void Wait(ConditionVariable& condition) { condition.condition_.wait(lock_); }
  bool WaitUntil(ConditionVariable& condition, std::chrono::steady_clock::time_point deadline) {
    return condition.condition_.wait_until(lock_, deadline) == std::cv_status::no_timeout;
  }
#endif

private:
#if defined(_WIN32)
  Mutex& mutex_;
#else
  std::unique_lock<std::mutex> lock_;
#endif
};

}  // namespace platform
