#include "video/ReceiveLoop.h"

#include <algorithm>
#include <new>

#include "common/UnfilledBytes.h"
#include "platform/Clock.h"
#include "platform/Event.h"
#include "video/ReceiveEndpoint.h"

namespace korvel {

namespace {

constexpr size_t kMostReadyPerWait = 64;

// The loop whose thread this is, and the endpoint it is calling.
thread_local const CReceiveLoop* t_loop = nullptr;
thread_local const IReceiveEndpoint* t_callee = nullptr;

}  // namespace

CReceiveLoop::CReceiveLoop() = default;

CReceiveLoop::~CReceiveLoop() {
  {
    platform::MutexLock guard(lock_);
    shutDown_ = true;
  }
  poller_.Wake();
  platform::MutexLock life(lifecycleLock_);
  thread_.Join();
}

CReceiveLoop::Token CReceiveLoop::TokenOf(uint32_t slot, uint32_t generation) {
  return (static_cast<uint64_t>(slot) + 1) << 32 | generation;
}

uint32_t CReceiveLoop::SlotOf(Token token) { return static_cast<uint32_t>(token >> 32) - 1; }

uint32_t CReceiveLoop::GenerationOf(Token token) { return static_cast<uint32_t>(token); }

bool CReceiveLoop::IsCallingInto(const IReceiveEndpoint& endpoint) { return t_callee == &endpoint; }

bool CReceiveLoop::IsLoopThread() const { return t_loop == this; }

size_t CReceiveLoop::BusyCount() const {
  platform::MutexLock guard(lock_);
  return busy_;
}

bool CReceiveLoop::IsServing() const {
  platform::MutexLock guard(lock_);
  return served_ > 0;
}

bool CReceiveLoop::PrepareLocked() {
  if (!poller_.Open()) {
    return false;
  }
  if (!arena_) {
    try {
      arena_ = MakeUnfilledBytes(kDatagramsPerRead * kSlotBytes);
    } catch (const std::bad_alloc&) {
      return false;
    }
    for (size_t index = 0; index < slots_.size(); ++index) {
      slots_[index].buffer = arena_.get() + index * kSlotBytes;
      slots_[index].capacity = kSlotBytes;
    }
  }
  return true;
}

CReceiveLoop::Token CReceiveLoop::Add(IReceiveEndpoint& endpoint) {
  if (IsLoopThread()) {
    return AddOnLoopThread(endpoint);
  }
  const Token token = AddAndStart(endpoint);
  if (token == 0) {
    StopIfIdle();  // a thread started for nothing ends
  }
  return token;
}

CReceiveLoop::Token CReceiveLoop::AddAndStart(IReceiveEndpoint& endpoint) {
  platform::MutexLock life(lifecycleLock_);
  if (!PrepareLocked()) {
    return 0;
  }
  Token token = 0;
  bool startThread = false;
  {
    platform::MutexLock guard(lock_);
    token = RegisterLocked(endpoint, platform::MonotonicMs());
    if (token == 0) {
      return 0;
    }
    // A thread still running goes on with the new endpoint; one that has
    // found nothing to serve and ends is waited for below.
    startThread = !threadRunning_;
    threadRunning_ = true;
  }
  bool added = poller_.Add(endpoint.Socket(), token);
  if (added && startThread) {
    thread_.Join();
    added = thread_.Start("ReceiveService", [this] { Run(); });
  }
  if (!added) {
    platform::MutexLock guard(lock_);
    UnregisterLocked(SlotOf(token));
    if (startThread) {
      threadRunning_ = false;  // no thread was started to clear it
    }
    return 0;
  }
  // The thread's wait takes the new endpoint's time-out into account.
  poller_.Wake();
  return token;
}

CReceiveLoop::Token CReceiveLoop::AddOnLoopThread(IReceiveEndpoint& endpoint) {
  // The thread runs (it is the caller) and looks at its time-outs when the
  // call returns.
  platform::MutexLock guard(lock_);
  const Token token = RegisterLocked(endpoint, platform::MonotonicMs());
  if (token != 0 && !poller_.Add(endpoint.Socket(), token)) {
    UnregisterLocked(SlotOf(token));
    return 0;
  }
  return token;
}

CReceiveLoop::Token CReceiveLoop::RegisterLocked(IReceiveEndpoint& endpoint, uint64_t nowMs) {
  uint32_t slot = 0;
  if (!freeSlots_.empty()) {
    slot = freeSlots_.back();
    freeSlots_.pop_back();
  } else {
    try {
      registrations_.emplace_back();
      freeSlots_.reserve(registrations_.capacity());
    } catch (const std::bad_alloc&) {
      if (registrations_.size() > freeSlots_.capacity()) {
        registrations_.pop_back();
      }
      return 0;
    }
    slot = static_cast<uint32_t>(registrations_.size() - 1);
  }
  Registration& registration = registrations_[slot];
  registration.endpoint = &endpoint;
  registration.busy = endpoint.IsBusy();
  registration.lastActivityMs = nowMs;
  ++served_;
  if (registration.busy) {
    ++busy_;
  }
  changed_.NotifyAll();  // a stop waiting for the thread to end sees it go on
  const uint32_t timeoutMs = endpoint.WaitTimeoutMs();
  if (timeoutMs != 0) {
    nextCheckMs_ = std::min(nextCheckMs_, nowMs + timeoutMs);
  }
  return TokenOf(slot, registration.generation);
}

CReceiveLoop::Registration* CReceiveLoop::FindLocked(Token token) {
  const uint32_t slot = SlotOf(token);
  if (token == 0 || slot >= registrations_.size()) {
    return nullptr;
  }
  Registration& registration = registrations_[slot];
  if (registration.endpoint == nullptr || registration.generation != GenerationOf(token)) {
    return nullptr;
  }
  return &registration;
}

void CReceiveLoop::UnregisterLocked(uint32_t slot) {
  Registration& registration = registrations_[slot];
  poller_.Remove(registration.endpoint->Socket());
  registration.endpoint = nullptr;
  if (registration.busy) {
    --busy_;
  }
  --served_;
  if (++registration.generation == 0) {
    registration.generation = 1;
  }
  freeSlots_.push_back(slot);  // never allocates: reserved with the table
}

void CReceiveLoop::Remove(Token token) {
  {
    platform::MutexLock guard(lock_);
    Registration* registration = FindLocked(token);
    if (registration == nullptr) {
      return;
    }
    const uint32_t slot = SlotOf(token);
    UnregisterLocked(slot);
    if (callSlot_ == slot) {
      callCancelled_.store(true);
      // From inside the call there is nothing to wait for: the loop hands
      // out nothing more once the call returns.
      while (callSlot_ == slot && !IsLoopThread()) {
        guard.Wait(changed_);
      }
    }
  }
  StopIfIdle();
}

void CReceiveLoop::StopIfIdle() {
  if (IsLoopThread()) {
    return;  // the thread sees it and ends by itself
  }
  {
    platform::MutexLock guard(lock_);
    if (served_ > 0) {
      return;
    }
  }
  // Nothing is waited for under the lifecycle lock but a thread that has
  // ended: an Add may come meanwhile, from any thread, and the thread then
  // goes on.
  poller_.Wake();
  {
    platform::MutexLock guard(lock_);
    while (threadRunning_ && served_ == 0) {
      guard.Wait(changed_);
    }
    if (threadRunning_) {
      return;
    }
  }
  platform::MutexLock life(lifecycleLock_);
  {
    platform::MutexLock guard(lock_);
    if (threadRunning_) {
      return;  // an Add has started a new one
    }
  }
  thread_.Join();  // it has found nothing to serve and leaves its body
}

uint32_t CReceiveLoop::TimeoutLocked(uint64_t nowMs) const {
  if (nextCheckMs_ == UINT64_MAX) {
    return platform::kWaitForever;
  }
  return nextCheckMs_ <= nowMs ? 0 : static_cast<uint32_t>(nextCheckMs_ - nowMs);
}

void CReceiveLoop::Run() {
  t_loop = this;
  // Refused without the privilege; the thread then runs at normal priority.
  platform::RaiseCurrentThreadPriority();
  // The pauses are short: the system's usual lateness would double them.
  platform::PreferPreciseSleeps();
  std::array<platform::DatagramPoller::Readiness, kMostReadyPerWait> ready;
  bool pause = false;
  for (;;) {
    uint32_t timeoutMs = 0;
    {
      platform::MutexLock guard(lock_);
      if (served_ == 0 || shutDown_) {
        threadRunning_ = false;
        changed_.NotifyAll();
        return;
      }
      if (!pause) {
        timeoutMs = TimeoutLocked(platform::MonotonicMs());
      }
    }
    if (pause) {
      platform::SleepUs(kCoalescingPauseUs);
    }
    const size_t count = poller_.Wait(ready.data(), ready.size(), timeoutMs);
    const uint64_t nowMs = platform::MonotonicMs();
    bool awaiting = false;
    for (size_t index = 0; index < count; ++index) {
      awaiting = Serve(ready[index], nowMs) || awaiting;
    }
    CheckTimeouts(nowMs);
    // After a read that left a picture incomplete, the next read waits a
    // moment; a read after such a pause that brings nothing waits for the
    // sockets again.
    pause = awaiting;
  }
}

IReceiveEndpoint* CReceiveLoop::BeginCallLocked(uint32_t slot) {
  IReceiveEndpoint* endpoint = registrations_[slot].endpoint;
  callSlot_ = slot;
  callCancelled_.store(false, std::memory_order_relaxed);
  t_callee = endpoint;
  return endpoint;
}

void CReceiveLoop::EndCall(Token token, bool drop, uint64_t nextDeadlineMs) {
  t_callee = nullptr;
  platform::MutexLock guard(lock_);
  callSlot_ = kNoSlot;
  if (FindLocked(token) != nullptr) {
    if (drop) {
      UnregisterLocked(SlotOf(token));
    } else {
      nextCheckMs_ = std::min(nextCheckMs_, nextDeadlineMs);
    }
  }
  changed_.NotifyAll();
}

bool CReceiveLoop::Serve(const platform::DatagramPoller::Readiness& ready, uint64_t nowMs) {
  IReceiveEndpoint* endpoint = nullptr;
  {
    platform::MutexLock guard(lock_);
    Registration* registration = FindLocked(ready.token);
    if (registration == nullptr) {
      return false;  // removed after the wait had reported it
    }
    registration->lastActivityMs = nowMs;
    endpoint = BeginCallLocked(SlotOf(ready.token));
  }
  bool keep = true;
  bool awaiting = false;
  uint64_t deadlineMs = UINT64_MAX;
  try {
    keep = !ready.readable || ReadDatagrams(*endpoint);
    if (keep && !callCancelled_.load(std::memory_order_relaxed)) {
      if (ready.hungUp) {
        endpoint->OnSocketFailed();
        keep = false;
      } else {
        awaiting = endpoint->AwaitsMoreSoon();
      }
    }
    // The datagrams began a new wait, with the time-out of the moment.
    const uint32_t timeoutMs = endpoint->WaitTimeoutMs();
    if (timeoutMs != 0) {
      deadlineMs = nowMs + timeoutMs;
    }
  } catch (...) {
    // An exception ends the serving of this endpoint alone, as it would end
    // a thread of its own.
    keep = false;
  }
  EndCall(ready.token, !keep, deadlineMs);
  return awaiting;
}

bool CReceiveLoop::ReadDatagrams(IReceiveEndpoint& endpoint) {
  size_t handedOut = 0;
  while (handedOut < kDatagramsPerTurn) {
    if (callCancelled_.load(std::memory_order_relaxed)) {
      return true;  // removed meanwhile: its socket is no longer ours to read
    }
    const platform::UdpSocket::BatchResult batch =
        endpoint.Socket().ReceiveBatch(slots_.data(), slots_.size());
    if (batch.datagrams == 0) {
      return !batch.failed || endpoint.OnReceiveFailed();
    }
    for (size_t index = 0; index < batch.datagrams; ++index) {
      if (callCancelled_.load(std::memory_order_relaxed)) {
        return true;
      }
      const platform::UdpSocket::DatagramSlot& slot = slots_[index];
      // A slot holds the longest IPv4 datagram, so none is ever cut; one
      // that was (a system with longer datagrams) is dropped.
      if (slot.result.status == platform::ReceiveStatus::Received) {
        endpoint.OnDatagram(slot.sender, slot.buffer, slot.result.length);
      }
    }
    handedOut += batch.datagrams;
    if (batch.datagrams < slots_.size()) {
      return true;  // the socket is empty
    }
  }
  return true;
}

void CReceiveLoop::CheckTimeouts(uint64_t nowMs) {
  uint64_t next = UINT64_MAX;
  {
    platform::MutexLock guard(lock_);
    if (nowMs < nextCheckMs_) {
      return;
    }
    // An Add during the check lowers it again.
    nextCheckMs_ = UINT64_MAX;
  }
  for (uint32_t slot = 0;; ++slot) {
    IReceiveEndpoint* endpoint = nullptr;
    Token token = 0;
    {
      platform::MutexLock guard(lock_);
      if (slot >= registrations_.size()) {
        nextCheckMs_ = std::min(nextCheckMs_, next);
        return;
      }
      Registration& registration = registrations_[slot];
      const uint32_t timeoutMs =
          registration.endpoint != nullptr ? registration.endpoint->WaitTimeoutMs() : 0;
      if (timeoutMs == 0) {
        continue;
      }
      const uint64_t deadline = registration.lastActivityMs + timeoutMs;
      if (deadline > nowMs) {
        next = std::min(next, deadline);
        continue;
      }
      // The next wait starts now.
      registration.lastActivityMs = nowMs;
      next = std::min(next, nowMs + timeoutMs);
      token = TokenOf(slot, registration.generation);
      endpoint = BeginCallLocked(slot);
    }
    bool threw = false;
    try {
      endpoint->OnWaitTimeout();
    } catch (...) {
      threw = true;
    }
    EndCall(token, threw, UINT64_MAX);
  }
}

}  // namespace korvel
