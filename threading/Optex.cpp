#include "threading/Optex.h"

#include <cstring>
#include <string>

#include "platform/Semaphore.h"
#include "platform/SharedMemory.h"
#include "platform/SystemInfo.h"
#include "platform/Thread.h"
#include "platform/ThreadLiveness.h"

namespace korvel {

namespace {

// -1 unknown, 0 several processors, 1 a single one.
std::atomic<int> g_singleProcessor{-1};

void DetermineProcessorCount() {
  if (g_singleProcessor.load() < 0) {
    g_singleProcessor.store(platform::ProcessorCount() == 1 ? 1 : 0);
  }
}

}  // namespace

bool COptex::IsSingleProcessor() {
  DetermineProcessorCount();
  return g_singleProcessor.load() == 1;
}

COptex::COptex(uint32_t spinCount, const char* name) {
  DetermineProcessorCount();
  if (name == nullptr || *name == '\0' || !CreateNamed(name)) {
    CreateUnnamed();
  }
  // Needs shared_ in place. A named lock keeps the count in the shared block, so the value set
  // last applies to every user of that name.
  SetSpinCount(spinCount);
}

COptex::~COptex() = default;

void COptex::CreateUnnamed() {
  waitEvent_ = std::make_unique<platform::Semaphore>();
  mapping_.reset();
  privateBlock_ = std::make_unique<SharedInfo>();
  shared_ = privateBlock_.get();
  shared_->spinCount.store(0);
  shared_->lockCount.store(0);
  shared_->ownerThreadId.store(0);
  shared_->recursionCount.store(0);
}

bool COptex::CreateNamed(const char* name) {
  if (std::strlen(name) > kMaxNameLength) {
    return false;
  }
  auto event = std::make_unique<platform::Semaphore>(std::string("Optex_Event_") + name);
  auto mapping = std::make_unique<platform::SharedMemory>(std::string("Optex_MMF_") + name,
                                                          sizeof(SharedInfo));
  if (!event->IsValid() || mapping->Data() == nullptr) {
    return false;
  }
  waitEvent_ = std::move(event);
  mapping_ = std::move(mapping);
  // A new mapping is zero-filled, which is a free lock with spin count 0.
  shared_ = static_cast<SharedInfo*>(mapping_->Data());
  return true;
}

void COptex::SetSpinCount(uint32_t spinCount) {
  if (!IsSingleProcessor()) {
    shared_->spinCount.exchange(spinCount);
  }
}

uint32_t COptex::GetSpinCount() const { return shared_->spinCount.load(); }

void COptex::TakeOwnership(uint32_t threadId) {
  shared_->ownerThreadId.store(threadId);
  shared_->recursionCount.store(1);
}

bool COptex::TryEnter() NO_THREAD_SAFETY_ANALYSIS {
  const uint32_t threadId = platform::CurrentThreadId();
  // Counts retries: 0 still makes one attempt, 4000 makes up to 4001.
  uint32_t attemptsLeft = shared_->spinCount.load();
  for (;;) {
    int32_t expected = 0;
    if (shared_->lockCount.compare_exchange_strong(expected, 1)) {
      TakeOwnership(threadId);
      return true;
    }
    if (shared_->ownerThreadId.load() == threadId) {
      shared_->lockCount.fetch_add(1);
      shared_->recursionCount.fetch_add(1);
      return true;
    }
    if (attemptsLeft == 0) {
      return false;
    }
    --attemptsLeft;
  }
}

void COptex::Enter() NO_THREAD_SAFETY_ANALYSIS {
  if (TryEnter()) {
    return;
  }
  const uint32_t threadId = platform::CurrentThreadId();
  if (shared_->lockCount.fetch_add(1) + 1 == 1) {
    TakeOwnership(threadId);  // freed meanwhile
  } else if (shared_->ownerThreadId.load() == threadId) {
    shared_->recursionCount.fetch_add(1);
  } else {
    WaitForRelease();
    TakeOwnership(threadId);
  }
}

void COptex::WaitForRelease() {
  if (!IsNamed()) {
    waitEvent_->Wait();
    return;
  }
  while (!waitEvent_->Wait(kAbandonCheckMs)) {
    ReleaseAbandoned();
  }
}

bool COptex::ReleaseAbandoned() NO_THREAD_SAFETY_ANALYSIS {
  uint32_t owner = shared_->ownerThreadId.load();
  if (owner == 0 || platform::IsThreadRunning(owner)) {
    return false;
  }
  // One waiter takes the release upon itself.
  if (!shared_->ownerThreadId.compare_exchange_strong(owner, 0)) {
    return false;
  }
  // The dead owner's entries leave the count (each of its entries counted
  // once), as its last Leave would have done; a waiter is woken to take the
  // lock. Should it have died half-way through an entry or a leave, one
  // entry too many stays counted: later entries then all pass through the
  // wake-up, which the releases keep in step.
  const int32_t entries = shared_->recursionCount.exchange(0);
  if (entries > 0) {
    shared_->lockCount.fetch_sub(entries);
  }
  waitEvent_->Post();
  return true;
}

void COptex::Leave() NO_THREAD_SAFETY_ANALYSIS {
  if (shared_->recursionCount.fetch_sub(1) - 1 > 0) {
    shared_->lockCount.fetch_sub(1);
    return;
  }
  // Cleared before lockCount drops: once the count is 0 another thread may take the lock, and a
  // later store would wipe out its id.
  shared_->ownerThreadId.store(0);
  if (shared_->lockCount.fetch_sub(1) - 1 > 0) {
    waitEvent_->Post();  // releases exactly one waiter
  }
}

}  // namespace korvel
