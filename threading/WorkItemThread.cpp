#include "threading/WorkItemThread.h"

namespace korvel {
namespace thread {

CWorkItemThread::CWorkItemThread() = default;

CWorkItemThread::~CWorkItemThread() { Stop(); }

bool CWorkItemThread::Start(const std::string& name) {
  // A worker that stopped itself must have ended before running is set
  // again, or it would carry on.
  if (!PrepareStart()) {
    return false;
  }
  running_.store(true);
  if (!CSimpleThread::Start(name)) {
    running_.store(false);  // no worker: refuse posts rather than pile them up
    return false;
  }
  return true;
}

void CWorkItemThread::Stop() {
  running_.store(false);
  DiscardQueue();
  wakeEvent_.Set();
  Join();
}

void CWorkItemThread::InsertLocked(std::unique_ptr<IWorkItem> item, bool atFront) {
  if (atFront) {
    queue_.push_front(std::move(item));
  } else {
    queue_.push_back(std::move(item));
  }
  wakeEvent_.Set();
}

std::unique_ptr<CWorkItemThread::IWorkItem> CWorkItemThread::TakeFirst() {
  platform::MutexLock guard(queueLock_);
  if (queue_.empty()) {
    return nullptr;
  }
  std::unique_ptr<IWorkItem> item = std::move(queue_.front());
  queue_.pop_front();
  return item;
}

void CWorkItemThread::DiscardQueue() {
  std::list<std::unique_ptr<IWorkItem>> discarded;
  platform::MutexLock guard(queueLock_);
  discarded.swap(queue_);
  // The lock is released before the items are deleted.
}

void CWorkItemThread::Run() {
  while (running_.load()) {
    if (!wakeEvent_.Wait(kPollPeriodMs)) {
      continue;
    }
    std::unique_ptr<IWorkItem> item = TakeFirst();
    while (running_.load() && item != nullptr) {
      try {
        HandleWorkItem(*item);
      } catch (...) {
        // An item's failure must not end the worker.
      }
      item.reset();
      item = TakeFirst();
    }
    // An item still in hand (the worker is stopping) is deleted unhandled.
  }
  DiscardQueue();
}

}  // namespace thread
}  // namespace korvel
