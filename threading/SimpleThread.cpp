/*
 * Runs the derived class's Run on a platform thread. A thread that calls Join on itself cannot
 * wait for its own end, so it only sets releasedBySelf_, and a later Start or Join from another
 * thread does the real join.
 */
#include "threading/SimpleThread.h"

namespace korvel {
namespace thread {

CSimpleThread::CSimpleThread() = default;

CSimpleThread::~CSimpleThread() = default;  // platform::Thread joins what is left

bool CSimpleThread::HoldsThread() const { return thread_.IsStarted() && !releasedBySelf_.load(); }

bool CSimpleThread::PrepareStart() {
  if (!thread_.IsStarted()) {
    return true;
  }
  if (!releasedBySelf_.load() || thread_.IsCurrent()) {
    return false;
  }
  thread_.Join();
  releasedBySelf_.store(false);
  return true;
}

bool CSimpleThread::Start(const std::string& name) {
  if (!PrepareStart()) {
    return false;
  }
  // Written only after PrepareStart, when no earlier thread is left that could still read it.
  name_ = name;
  return thread_.Start(name_, [this] { Run(); });
}

bool CSimpleThread::Join() {
  if (!thread_.IsStarted()) {
    return true;
  }
  if (thread_.IsCurrent()) {
    releasedBySelf_.store(true);
    return true;
  }
  thread_.Join();
  releasedBySelf_.store(false);
  return true;
}

}  // namespace thread
}  // namespace korvel
