// thread::CWorkItemThread: a worker thread that handles posted work items one
// at a time, in order; an urgent item may go to the head of the line. Any
// thread may post; only the worker calls HandleWorkItem. Stop has no time-out:
// it waits for the item in progress to finish.
//
// The class that supplies HandleWorkItem must call Stop in its own
// destructor: the destructor here can no longer reach it.
#pragma once

#include <atomic>
#include <list>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/Mutex.h"
#include "threading/Event.h"
#include "threading/SimpleThread.h"

namespace korvel {
namespace thread {

class CWorkItemThread : private CSimpleThread {
public:
  // A unit of work. Derived items carry their own data.
  class IWorkItem {
  public:
    IWorkItem() = default;
    virtual ~IWorkItem() = default;
    IWorkItem(const IWorkItem&) = delete;
    IWorkItem& operator=(const IWorkItem&) = delete;
  };

  // Longest pause between two looks at the running flag.
  static constexpr uint32_t kPollPeriodMs = 1000;

  CWorkItemThread();
  ~CWorkItemThread() override;

  // Starts the worker; false while a thread is held or when the system
  // refuses a new thread (posts are then refused too).
  bool Start(const std::string& name);

  // Refuses new items, deletes the queued ones unhandled and waits, without a
  // time-out, for the thread to end (the item in progress is finished first).
  // Called on the worker itself it does not wait: the thread ends when the
  // current item returns, and the next Start or the destructor joins it.
  void Stop();

  // Queues `item` at the head of the line (`atFront`) or at its tail. True
  // when the queue took it: `item` is then empty. False when the worker is
  // not running or `item` is empty: `item` still holds it, for the caller to
  // report and delete.
  template <typename Item>
  bool PostWorkItem(std::unique_ptr<Item>& item, bool atFront) {
    static_assert(std::is_base_of<IWorkItem, Item>::value, "work items derive from IWorkItem");
    platform::MutexLock guard(queueLock_);
    if (!running_.load() || item == nullptr) {
      return false;
    }
    InsertLocked(std::unique_ptr<IWorkItem>(std::move(item)), atFront);
    return true;
  }

  // Queues `item` at the tail, or in place of the last item waiting when
  // `same(last)` holds for it (the last one is then deleted unhandled): so
  // consecutive items of one kind collapse into the newest. True and false
  // as PostWorkItem.
  template <typename Item, typename Same>
  bool PostWorkItemReplacingLast(std::unique_ptr<Item>& item, Same same) {
    static_assert(std::is_base_of<IWorkItem, Item>::value, "work items derive from IWorkItem");
    std::unique_ptr<IWorkItem> replaced;  // deleted once the lock is released
    platform::MutexLock guard(queueLock_);
    if (!running_.load() || item == nullptr) {
      return false;
    }
    if (!queue_.empty() && same(static_cast<const IWorkItem&>(*queue_.back()))) {
      replaced = std::move(queue_.back());
      queue_.back() = std::unique_ptr<IWorkItem>(std::move(item));
      wakeEvent_.Set();
    } else {
      InsertLocked(std::unique_ptr<IWorkItem>(std::move(item)), false);
    }
    return true;
  }

  using CSimpleThread::GetName;

protected:
  // Handles one item on the worker; the item is deleted after the call. An
  // exception is caught and dropped, and the worker goes on.
  virtual void HandleWorkItem(IWorkItem& item) = 0;

private:
  void Run() override;
  void InsertLocked(std::unique_ptr<IWorkItem> item, bool atFront) REQUIRES(queueLock_);
  std::unique_ptr<IWorkItem> TakeFirst();
  void DiscardQueue();

  platform::Mutex queueLock_;
  std::list<std::unique_ptr<IWorkItem>> queue_ GUARDED_BY(queueLock_);  // next item first
  CEvent wakeEvent_{false, false};
  // Written by Start and Stop, read by the worker and by PostWorkItem.
  std::atomic<bool> running_{false};
};

}  // namespace thread
}  // namespace korvel
