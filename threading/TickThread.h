// CTickThread: a thread that calls OnTick, pausing a fixed period after each
// tick (ticks follow each other at the period plus the tick's duration). A
// stop is noticed during the pause; a tick in progress is never interrupted.
//
// The class that supplies OnTick must call StopTick in its own destructor
// (see CBaseThread); TTickThread does so.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "threading/BaseThread.h"

namespace korvel {

class CTickThread : private CBaseThread {
public:
  explicit CTickThread(uint32_t periodMs);
  ~CTickThread() override;

  // Starts the thread. With `tickFirst` the first tick comes at once,
  // otherwise one period after the start. False while the thread runs.
  bool StartTick(const std::string& name, bool tickFirst);
  // Stops the thread (CBaseThread::Stop); false only on the thread itself.
  bool StopTick(uint32_t timeoutMs);

  using CBaseThread::GetName;
  using CBaseThread::SetReporter;

  uint32_t GetPeriod() const { return periodMs_; }

protected:
  // One tick, on the thread.
  virtual void OnTick() = 0;

private:
  void Run() override;

  const uint32_t periodMs_;
  // Written by StartTick, read once by each run of the thread.
  std::atomic<bool> tickFirst_{false};
};

}  // namespace korvel
