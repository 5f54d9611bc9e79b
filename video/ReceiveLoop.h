// CReceiveLoop: one thread that serves many receive endpoints. It waits on
// all their sockets at once, reads each ready socket in batches and hands
// the datagrams to its endpoint in order, and tells an endpoint when no
// datagram came within its wait time-out. While a picture is incomplete it
// pauses a moment before it reads again, so that it wakes once for many
// datagrams instead of once for each.
//
// The thread runs while the loop serves an endpoint: the first Add starts
// it, the Remove of the last one ends it (and waits for it, unless called on
// the thread itself).
//
// Removing one endpoint never waits for another: Remove waits only for a
// call into that endpoint under way on the loop's thread, and not at all
// when it comes from inside that call. A slow call into one endpoint delays
// every other endpoint of the loop.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/DatagramPoller.h"
#include "platform/Mutex.h"
#include "platform/Thread.h"
#include "platform/UdpSocket.h"

namespace korvel {

class IReceiveEndpoint;

class CReceiveLoop {
public:
  // Identifies one registration; 0 is none.
  using Token = uint64_t;

  // The pause before reading again while a picture is incomplete. Long
  // enough for a camera's burst of datagrams to arrive meanwhile, short
  // against the time between pictures.
  static constexpr uint32_t kCoalescingPauseUs = 100;
  // Datagrams one read takes, and one endpoint's share of one turn: a
  // socket that holds more is read again after the others had their turn.
  static constexpr size_t kDatagramsPerRead = 32;
  static constexpr size_t kDatagramsPerTurn = 2 * kDatagramsPerRead;
  // Room for the longest datagram IPv4 carries, so every datagram arrives
  // whole and its endpoint sees its real length.
  static constexpr size_t kSlotBytes = 65536;

  CReceiveLoop();
  // Ends the thread, whatever it still serves.
  ~CReceiveLoop();
  CReceiveLoop(const CReceiveLoop&) = delete;
  CReceiveLoop& operator=(const CReceiveLoop&) = delete;

  // Serves `endpoint` from now on (its socket must be open and stay so
  // until Remove), starting the thread if none runs. 0 when the system
  // gives no poller, memory or thread.
  Token Add(IReceiveEndpoint& endpoint) EXCLUDES(lifecycleLock_, lock_);

  // Serves the endpoint of `token` no more: when Remove returns, no call into
  // it is under way or will come (on the loop's thread, from inside a call
  // into that endpoint: none after that call). A token already removed, or
  // 0: nothing to do.
  void Remove(Token token) EXCLUDES(lifecycleLock_, lock_);

  // Endpoints served that say they are busy.
  size_t BusyCount() const EXCLUDES(lock_);
  // True while the loop serves an endpoint.
  bool IsServing() const EXCLUDES(lock_);

  // True on a loop's thread inside a call into `endpoint`.
  static bool IsCallingInto(const IReceiveEndpoint& endpoint);

private:
  struct Registration {
    IReceiveEndpoint* endpoint = nullptr;  // null: the slot is free
    uint32_t generation = 1;
    bool busy = false;
    uint64_t lastActivityMs = 0;  // the last datagram or time-out
  };
  static constexpr uint32_t kNoSlot = UINT32_MAX;

  static Token TokenOf(uint32_t slot, uint32_t generation);
  static uint32_t SlotOf(Token token);
  static uint32_t GenerationOf(Token token);

  bool PrepareLocked() REQUIRES(lifecycleLock_);
  Token AddAndStart(IReceiveEndpoint& endpoint) EXCLUDES(lifecycleLock_, lock_);
  Token AddOnLoopThread(IReceiveEndpoint& endpoint) EXCLUDES(lock_);
  Token RegisterLocked(IReceiveEndpoint& endpoint, uint64_t nowMs) REQUIRES(lock_);
  // The registration of `token`, or null.
  Registration* FindLocked(Token token) REQUIRES(lock_);
  void UnregisterLocked(uint32_t slot) REQUIRES(lock_);
  // Ends the thread once nothing is served, and waits for it (on the
  // thread itself: it ends by itself).
  void StopIfIdle() EXCLUDES(lifecycleLock_, lock_);
  // How long the thread may wait for datagrams before it checks time-outs.
  uint32_t TimeoutLocked(uint64_t nowMs) const REQUIRES(lock_);
  bool IsLoopThread() const;

  void Run();
  // Serves one ready socket; true when its endpoint awaits more datagrams soon.
  bool Serve(const platform::DatagramPoller::Readiness& ready, uint64_t nowMs);
  // Hands out what the socket holds, up to one turn; false when the
  // endpoint is to be served no more.
  bool ReadDatagrams(IReceiveEndpoint& endpoint);
  void CheckTimeouts(uint64_t nowMs);
  // Marks the start of a call into the endpoint of `slot`; null when the
  // slot holds no endpoint.
  IReceiveEndpoint* BeginCallLocked(uint32_t slot) REQUIRES(lock_);
  // Marks its end; `drop` unregisters the endpoint (unless a Remove did),
  // else its time-out falls due at `nextDeadlineMs` at the latest.
  void EndCall(Token token, bool drop, uint64_t nextDeadlineMs) EXCLUDES(lock_);

  // Serialises the start and the end of the thread.
  platform::Mutex lifecycleLock_;
  platform::Thread thread_ GUARDED_BY(lifecycleLock_);
  // Opened before the first thread starts and kept; the system's poller is
  // safe to use from every thread.
  platform::DatagramPoller poller_;

  mutable platform::Mutex lock_;
  // Signalled when a call ends, when the thread ends and when the thread
  // itself adds an endpoint.
  platform::ConditionVariable changed_;
  std::vector<Registration> registrations_ GUARDED_BY(lock_);
  // Free slots; reserved as large as the table, so freeing never allocates.
  std::vector<uint32_t> freeSlots_ GUARDED_BY(lock_);
  size_t served_ GUARDED_BY(lock_) = 0;
  size_t busy_ GUARDED_BY(lock_) = 0;
  // The slot whose endpoint the thread is calling, or kNoSlot.
  uint32_t callSlot_ GUARDED_BY(lock_) = kNoSlot;
  uint64_t nextCheckMs_ GUARDED_BY(lock_) = UINT64_MAX;
  bool threadRunning_ GUARDED_BY(lock_) = false;  // set by Add, cleared by the thread as it ends
  bool shutDown_ GUARDED_BY(lock_) = false;
  // Set by a Remove of the endpoint being called: the call hands out no
  // more datagrams.
  std::atomic<bool> callCancelled_{false};

  // The thread's own: the datagram buffers of one read, made with the first
  // thread and kept.
  std::unique_ptr<uint8_t[]> arena_;
  std::array<platform::UdpSocket::DatagramSlot, kDatagramsPerRead> slots_{};
};

}  // namespace korvel
