// thread::CSimpleThread: a bare named thread with start and join. It is never
// killed: Join waits for the thread however long that takes.
#pragma once

#include <atomic>
#include <string>

#include "platform/Thread.h"

namespace korvel {
namespace thread {

class CSimpleThread {
public:
  CSimpleThread();
  // Joins a thread that is still held, so that none outlives its object; the
  // class that supplies Run must have ended the thread before (see Run).
  virtual ~CSimpleThread();
  CSimpleThread(const CSimpleThread&) = delete;
  CSimpleThread& operator=(const CSimpleThread&) = delete;

  // Starts a thread named `name` (the name also reaches the system). Refused
  // while a thread is held, also one that has already ended: only Join
  // releases it.
  bool Start(const std::string& name);

  // Waits without a time-out for the thread to end and releases it; always
  // true. Called on the thread itself it only releases the thread, which is
  // left to end by itself: the next Start or Join from another thread, or the
  // destructor, waits for its last steps.
  bool Join();

  const std::string& GetName() const { return name_; }

protected:
  // The thread's body. A running thread calls into its object, so the most
  // derived class that takes part in it must end the thread in its own
  // destructor.
  virtual void Run() = 0;

  // True when a started thread is held (Start would be refused).
  bool HoldsThread() const;
  // Prepares a new start: false while a thread is held, or when called on a
  // thread that released itself; waits for such a released thread to end.
  bool PrepareStart();

private:
  std::string name_;
  platform::Thread thread_;
  // Set when the thread joined itself; written on that thread, read by others.
  std::atomic<bool> releasedBySelf_{false};
};

}  // namespace thread
}  // namespace korvel
