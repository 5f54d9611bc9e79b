/*
 * Repeats OnTick with a pause that a stop cuts short, placed before or after the tick as
 * tickFirst_ says.
 */
#include "threading/TickThread.h"

namespace korvel {

CTickThread::CTickThread(uint32_t periodMs) : periodMs_(periodMs) {}

CTickThread::~CTickThread() = default;

bool CTickThread::StartTick(const std::string& name, bool tickFirst) {
  tickFirst_.store(tickFirst);
  return Start(name);
}

bool CTickThread::StopTick(uint32_t timeoutMs) { return Stop(timeoutMs); }

void CTickThread::Run() {
  const bool tickFirst = tickFirst_.load();
  while (!IsStopRequested()) {
    if (tickFirst) {
      OnTick();
      // The result can be ignored: the stop event stays set, so the loop condition sees it.
      WaitForStop(periodMs_);
    } else if (!WaitForStop(periodMs_)) {
      OnTick();
    }
  }
}

}  // namespace korvel
