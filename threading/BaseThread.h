// CBaseThread: a named thread with a stop event. The derived class supplies
// the body (Run), which must return soon after the stop event is set.
//
// Threads are never killed. Stop waits up to its time-out; a thread that is
// still running then is reported at level 1 through the reporter (when one is
// set) and waited for until it ends, so no object is destroyed under a live
// thread.
//
// Destruction: a running thread calls virtual operations of its object, and a
// base destructor can no longer reach the derived ones. The most derived class
// that supplies Run (or OnTick, HandleItem in the classes built on this one)
// must therefore stop the thread in its own destructor. The destructor here
// stops it again (2000 ms) only as a last line of defence.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Thread.h"
#include "threading/ManualEvent.h"

class IDebugMessage;

namespace korvel {

class CBaseThread {
public:
  // Stop time-out of the destructor.
  static constexpr uint32_t kDestructionStopTimeoutMs = 2000;

  CBaseThread();
  virtual ~CBaseThread();
  CBaseThread(const CBaseThread&) = delete;
  CBaseThread& operator=(const CBaseThread&) = delete;

  // Resets the stop event and starts a new thread named `name` (the name also
  // reaches the system). False, and nothing changes, while the previous
  // thread still runs; false too when the system refuses a new thread. A
  // thread that has ended (also one that stopped itself) is joined first.
  virtual bool Start(const std::string& name);

  // Sets the stop event and waits for the thread to end (see above: a thread
  // past the time-out is reported and waited for). True when no thread is
  // left; false only when called on the thread itself, which then ends by
  // itself and is joined by the next Start, Stop or the destructor.
  virtual bool Stop(uint32_t timeoutMs);

  // Where an overdue stop is reported, and the owner's name used in that
  // report. Set by the owner before Start; the reporter must outlive the
  // thread object (or be cleared first).
  void SetReporter(IDebugMessage* reporter, const std::string& ownerName);

  // The name given to the last Start; empty before the first.
  const std::string& GetName() const { return name_; }

protected:
  // The thread's body.
  virtual void Run() = 0;

  // True when the stop event is set.
  bool IsStopRequested() { return stopEvent_.Wait(0); }
  // Waits up to `timeoutMs` for the stop event; true when it is set.
  bool WaitForStop(uint32_t timeoutMs) { return stopEvent_.Wait(timeoutMs); }
  CEvent& StopEvent() { return stopEvent_; }

private:
  void ReportOverdueStop(uint32_t timeoutMs);

  std::string name_;
  platform::Thread thread_;
  CManualEvent stopEvent_;
  IDebugMessage* reporter_ = nullptr;
  std::string ownerName_;
};

}  // namespace korvel
