// Mutex: a plain (not recursive) lock that the thread-safety analysis knows,
// with MutexLock holding it for a scope. Condition waits go through the
// guard, so the analysis sees the lock held again after each wait.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/ThreadSafety.h"

namespace platform {

class CAPABILITY("mutex") Mutex {
public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void Lock() ACQUIRE() { mutex_.lock(); }
  // Takes the lock only when it is free; true when taken.
  bool TryLock() TRY_ACQUIRE(true) { return mutex_.try_lock(); }
  void Unlock() RELEASE() { mutex_.unlock(); }

private:
  friend class MutexLock;
  std::mutex mutex_;
};

class SCOPED_CAPABILITY MutexLock {
public:
  explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : lock_(mutex.mutex_) {}
  ~MutexLock() RELEASE() = default;
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

  // Releases the lock while waiting for a notification (or a spurious
  // wake-up); the caller re-checks its condition in a loop.
  void Wait(std::condition_variable& condition) { condition.wait(lock_); }
  // The same with a deadline; false when it has passed.
  bool WaitUntil(std::condition_variable& condition,
                 std::chrono::steady_clock::time_point deadline) {
    return condition.wait_until(lock_, deadline) == std::cv_status::no_timeout;
  }

private:
  std::unique_lock<std::mutex> lock_;
};

}  // namespace platform
