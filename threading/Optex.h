// COptex: the system's recursive lock. It spins on an interlocked counter
// before it sleeps, and it can be shared between processes by name.
//
// A named lock whose owner ended without leaving it (its process was killed
// or crashed while it held the lock) is not held for ever: a thread waiting
// for it looks, every kAbandonCheckMs, whether the owner still runs, and
// when it does not, releases the lock on the owner's behalf, so that one
// waiter gets it. (An owner that dies within the few instructions between
// taking the counter and writing its id, or between clearing its id and
// waking a waiter, cannot be told from a lock changing hands, and still
// blocks the others.)
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/ThreadSafety.h"

namespace platform {
class Semaphore;
class SharedMemory;
}  // namespace platform

namespace korvel {

class CAPABILITY("mutex") COptex {
public:
  // Spin count used by every lock of the system.
  static constexpr uint32_t kDefaultSpinCount = 4000;
  // Longest name: "Optex_Event_" plus the name must fit in 100 bytes.
  static constexpr size_t kMaxNameLength = 87;
  // How often a waiter for a named lock looks whether its owner still runs.
  static constexpr uint32_t kAbandonCheckMs = 200;

  // Unnamed when `name` is null or empty. A name that is too long or that the
  // system refuses gives a lock private to this object.
  explicit COptex(uint32_t spinCount = kDefaultSpinCount, const char* name = nullptr);
  ~COptex();
  COptex(const COptex&) = delete;
  COptex& operator=(const COptex&) = delete;

  // Ignored on a single-processor machine (spinning cannot help there).
  void SetSpinCount(uint32_t spinCount);
  void Enter() ACQUIRE();
  bool TryEnter() TRY_ACQUIRE(true);
  // Only the owner may leave, once per entry.
  void Leave() RELEASE();

  uint32_t GetSpinCount() const;
  bool IsNamed() const { return mapping_ != nullptr; }

  // True on a machine with one processor (decided by the first lock made).
  static bool IsSingleProcessor();

private:
  // Layout fixed at 16 bytes: named locks share it through shared memory.
  struct SharedInfo {
    std::atomic<uint32_t> spinCount;
    std::atomic<int32_t> lockCount;       // Enter calls in progress or held
    std::atomic<uint32_t> ownerThreadId;  // 0 when free
    std::atomic<int32_t> recursionCount;
  };
  static_assert(sizeof(SharedInfo) == 16, "the shared block is 16 bytes");

  void CreateUnnamed();
  bool CreateNamed(const char* name);
  void TakeOwnership(uint32_t threadId);
  // Waits for the wake-up of a release; for a named lock, also takes over
  // one its owner abandoned.
  void WaitForRelease();
  // When the owner is a thread that has ended, releases the lock on its
  // behalf (one waiter is woken); true when it did.
  bool ReleaseAbandoned();

  std::unique_ptr<platform::Semaphore> waitEvent_;
  std::unique_ptr<platform::SharedMemory> mapping_;
  std::unique_ptr<SharedInfo> privateBlock_;
  SharedInfo* shared_ = nullptr;
};

// Holds a COptex for the lifetime of the guard.
class SCOPED_CAPABILITY COptexGuard {
public:
  explicit COptexGuard(COptex& lock) ACQUIRE(lock) : lock_(lock) { lock_.Enter(); }
  ~COptexGuard() RELEASE() { lock_.Leave(); }
  COptexGuard(const COptexGuard&) = delete;
  COptexGuard& operator=(const COptexGuard&) = delete;

private:
  COptex& lock_;
};

}  // namespace korvel
