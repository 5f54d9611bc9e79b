/*
 * Builds an exclusive mutex and condition waits on Windows slim reader/writer locks. Each native
 * object sits in a heap-allocated System, so its address stays fixed while threads block on it. A
 * wait gives up the mutex while it sleeps and holds it again on return, so the caller must hold it
 * beforehand.
 */
#include "platform/Mutex.h"

#include <windows.h>

#include <algorithm>

namespace platform {

namespace {

// Milliseconds until `deadline`, rounded up so that a wait never ends early,
// and kept below INFINITE.
DWORD MillisecondsUntil(std::chrono::steady_clock::time_point deadline) {
  const auto left = deadline - std::chrono::steady_clock::now();
  if (left <= std::chrono::steady_clock::duration::zero()) {
    return 0;
  }
  const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  // INFINITE is 0xFFFFFFFF, so the longest single wait is 4294967294 ms, about 49.7 days; a larger
  // count would wrap in the cast.
  return static_cast<DWORD>(std::min<long long>(milliseconds, INFINITE - 1));
}

}  // namespace

struct Mutex::System {
  SRWLOCK lock = SRWLOCK_INIT;
};

struct ConditionVariable::System {
  CONDITION_VARIABLE condition = CONDITION_VARIABLE_INIT;
};

Mutex::Mutex() : system_(std::make_unique<System>()) {}

Mutex::~Mutex() = default;

void Mutex::Lock() { AcquireSRWLockExclusive(&system_->lock); }

bool Mutex::TryLock() { return TryAcquireSRWLockExclusive(&system_->lock) != 0; }

void Mutex::Unlock() { ReleaseSRWLockExclusive(&system_->lock); }

ConditionVariable::ConditionVariable() : system_(std::make_unique<System>()) {}

ConditionVariable::~ConditionVariable() = default;

void ConditionVariable::NotifyOne() { WakeConditionVariable(&system_->condition); }

void ConditionVariable::NotifyAll() { WakeAllConditionVariable(&system_->condition); }

void MutexLock::Wait(ConditionVariable& condition) {
  SleepConditionVariableSRW(&condition.system_->condition, &mutex_.system_->lock, INFINITE, 0);
}

bool MutexLock::WaitUntil(ConditionVariable& condition,
                          std::chrono::steady_clock::time_point deadline) {
  const DWORD wait = MillisecondsUntil(deadline);
  if (wait > 0 &&
      SleepConditionVariableSRW(&condition.system_->condition, &mutex_.system_->lock, wait, 0)) {
    return true;
  }
  // A wait cut short by that cap still has time left and gives true, so callers must recheck their
  // condition, as after a spurious wake-up.
  return std::chrono::steady_clock::now() < deadline;
}

}  // namespace platform
