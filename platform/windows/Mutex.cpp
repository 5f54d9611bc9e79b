#include "platform/Mutex.h"

#include <windows.h>

#include <algorithm>

namespace platform {

namespace {

static_assert(sizeof(SRWLOCK) == sizeof(void*) && alignof(SRWLOCK) <= alignof(void*),
              "the lock lives in one pointer-sized word");
static_assert(sizeof(CONDITION_VARIABLE) == sizeof(void*) &&
                  alignof(CONDITION_VARIABLE) <= alignof(void*),
              "the condition lives in one pointer-sized word");

PSRWLOCK SystemLock(void*& word) { return reinterpret_cast<PSRWLOCK>(&word); }
PCONDITION_VARIABLE SystemCondition(void*& word) {
  return reinterpret_cast<PCONDITION_VARIABLE>(&word);
}

// Milliseconds until `deadline`, rounded up so that a wait never ends early,
// and kept below INFINITE.
DWORD MillisecondsUntil(std::chrono::steady_clock::time_point deadline) {
  const auto left = deadline - std::chrono::steady_clock::now();
  if (left <= std::chrono::steady_clock::duration::zero()) {
    return 0;
  }
  const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return static_cast<DWORD>(std::min<long long>(milliseconds, INFINITE - 1));
}

}  // namespace

void Mutex::Lock() { AcquireSRWLockExclusive(SystemLock(lock_)); }

bool Mutex::TryLock() { return TryAcquireSRWLockExclusive(SystemLock(lock_)) != 0; }

void Mutex::Unlock() { ReleaseSRWLockExclusive(SystemLock(lock_)); }

void ConditionVariable::NotifyOne() { WakeConditionVariable(SystemCondition(condition_)); }

void ConditionVariable::NotifyAll() { WakeAllConditionVariable(SystemCondition(condition_)); }

void MutexLock::Wait(ConditionVariable& condition) {
  SleepConditionVariableSRW(SystemCondition(condition.condition_), SystemLock(mutex_.lock_),
                            INFINITE, 0);
}

bool MutexLock::WaitUntil(ConditionVariable& condition,
                          std::chrono::steady_clock::time_point deadline) {
  const DWORD wait = MillisecondsUntil(deadline);
  if (wait > 0 && SleepConditionVariableSRW(SystemCondition(condition.condition_),
                                            SystemLock(mutex_.lock_), wait, 0)) {
    return true;
  }
  return std::chrono::steady_clock::now() < deadline;
}

}  // namespace platform
