#include "platform/Mutex.h"

#include <condition_variable>
#include <mutex>

namespace platform {

struct Mutex::System {
  std::mutex mutex;
};

struct ConditionVariable::System {
  std::condition_variable condition;
};

Mutex::Mutex() : system_(std::make_unique<System>()) {}

Mutex::~Mutex() = default;

void Mutex::Lock() { system_->mutex.lock(); }

bool Mutex::TryLock() { return system_->mutex.try_lock(); }

void Mutex::Unlock() { system_->mutex.unlock(); }

ConditionVariable::ConditionVariable() : system_(std::make_unique<System>()) {}

ConditionVariable::~ConditionVariable() = default;

void ConditionVariable::NotifyOne() { system_->condition.notify_one(); }

void ConditionVariable::NotifyAll() { system_->condition.notify_all(); }

// The guard holds the lock; the standard condition wants it as a
// unique_lock, which takes it over for the wait and hands it back after.
void MutexLock::Wait(ConditionVariable& condition) {
  std::unique_lock<std::mutex> lock(mutex_.system_->mutex, std::adopt_lock);
  condition.system_->condition.wait(lock);
  lock.release();
}

bool MutexLock::WaitUntil(ConditionVariable& condition,
                          std::chrono::steady_clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(mutex_.system_->mutex, std::adopt_lock);
  const bool notified =
      condition.system_->condition.wait_until(lock, deadline) == std::cv_status::no_timeout;
  lock.release();
  return notified;
}

}  // namespace platform
