// CQueueThread<T>: a thread that handles queued items of type T one at a
// time, first in, first out. The queue owns the items it holds; each item is
// deleted after it was handled (or when it is discarded).
//
// The thread waits for the item event and wakes at least every second to
// look at the stop event; each wake-up drains the whole queue. A stop that
// arrives while the queue is drained leaves the remaining items queued (the
// item already taken is deleted unhandled) until StopQueue, Clear or the
// destructor deletes them.
//
// The class that supplies HandleItem must call StopQueue in its own
// destructor (see CBaseThread); TOutputHandler does so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>

#include "threading/BaseThread.h"
#include "threading/Event.h"
#include "threading/Optex.h"

namespace korvel {

template <typename T>
class CQueueThread : private CBaseThread {
public:
  // Stop time-out of StopQueue and of the destructor.
  static constexpr uint32_t kStopTimeoutMs = 5000;
  // Longest pause between two looks at the stop event.
  static constexpr uint32_t kPollPeriodMs = 1000;

  CQueueThread() = default;
  ~CQueueThread() override {
    Stop(kStopTimeoutMs);
    Clear();
  }

  // Starts the thread; false while it runs. Items queued before the start
  // are handled once it runs.
  virtual bool StartQueue(const std::string& name) {
    {
      COptexGuard guard(queueLock_);
      itemEvent_.Reset();
      if (!queue_.empty()) {
        itemEvent_.Set();
      }
    }
    return Start(name);
  }

  // Asks the thread to stop, deletes every queued item, then waits for the
  // thread (kStopTimeoutMs, then reported and waited for). False only on the
  // thread itself.
  virtual bool StopQueue() {
    StopEvent().Set();
    Clear();
    return Stop(kStopTimeoutMs);
  }

  // Queues `item` (taking it). With a limit other than 0, the oldest items
  // are deleted unhandled while the queue holds `limit` or more. False, and
  // the item is deleted, when the thread was stopped (until the next start)
  // or the item is null.
  bool Push(std::unique_ptr<T> item, std::size_t limit = 0) {
    if (item == nullptr) {
      return false;
    }
    std::deque<std::unique_ptr<T>> dropped;
    {
      // Looked at under the lock: StopQueue sets the stop event before it
      // clears the queue, so a racing push is either refused or cleared.
      COptexGuard guard(queueLock_);
      if (IsStopRequested()) {
        return false;
      }
      while (limit != 0 && queue_.size() >= limit) {
        dropped.push_back(std::move(queue_.front()));
        queue_.pop_front();
      }
      queue_.push_back(std::move(item));
      itemEvent_.Set();
    }
    return true;  // dropped items are deleted here, outside the lock
  }

  // Queues `item` (taking it), unless an item still waiting is `same` as it
  // (`same(waiting, item)`): that one is then replaced by `item` in its
  // place, so that only the newest of each kind waits. False as Push.
  template <typename Same>
  bool PushReplacing(std::unique_ptr<T> item, Same same) {
    if (item == nullptr) {
      return false;
    }
    std::unique_ptr<T> replaced;
    {
      COptexGuard guard(queueLock_);
      if (IsStopRequested()) {
        return false;
      }
      for (std::unique_ptr<T>& waiting : queue_) {
        if (same(*waiting, *item)) {
          replaced = std::move(waiting);
          waiting = std::move(item);
          break;
        }
      }
      if (item != nullptr) {
        queue_.push_back(std::move(item));
      }
      itemEvent_.Set();
    }
    return true;  // a replaced item is deleted here, outside the lock
  }

  // The oldest item, now the caller's, or null when the queue is empty.
  std::unique_ptr<T> Pop() {
    COptexGuard guard(queueLock_);
    if (queue_.empty()) {
      return nullptr;
    }
    std::unique_ptr<T> item = std::move(queue_.front());
    queue_.pop_front();
    return item;
  }

  // Deletes every queued item, unhandled.
  void Clear() {
    std::deque<std::unique_ptr<T>> dropped;
    COptexGuard guard(queueLock_);
    dropped.swap(queue_);
    // The lock is released before the items are deleted.
  }

  std::size_t GetQueuedCount() {
    COptexGuard guard(queueLock_);
    return queue_.size();
  }

  using CBaseThread::GetName;
  using CBaseThread::SetReporter;

protected:
  // Handles one item on the thread; the item is deleted after the call. An
  // exception is caught and dropped, and the thread goes on.
  virtual void HandleItem(T& item) = 0;

private:
  void Run() override {
    while (!IsStopRequested()) {
      CEvent* const events[] = {&StopEvent(), &itemEvent_};
      if (CEvent::WaitForAny(events, 2, kPollPeriodMs) != 1) {
        continue;
      }
      DrainQueue();
    }
  }

  void DrainQueue() {
    for (std::unique_ptr<T> item = Pop(); item != nullptr; item = Pop()) {
      if (IsStopRequested()) {
        return;  // the item in hand is deleted unhandled
      }
      try {
        HandleItem(*item);
      } catch (...) {
        // An item's failure must not end the thread.
      }
      item.reset();
    }
  }

  CEvent itemEvent_{false, false};
  COptex queueLock_{COptex::kDefaultSpinCount};
  std::deque<std::unique_ptr<T>> queue_ GUARDED_BY(queueLock_);
};

}  // namespace korvel
