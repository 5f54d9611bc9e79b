/*
 * Runs a worker thread that is asked to end through a stop event: Start joins an ended thread and
 * clears the event, while Stop sets it and joins.
 */
#include "threading/BaseThread.h"

#include "common/DebugMessage.h"

namespace korvel {

CBaseThread::CBaseThread() = default;

CBaseThread::~CBaseThread() { Stop(kDestructionStopTimeoutMs); }

void CBaseThread::SetReporter(IDebugMessage* reporter, const std::string& ownerName) {
  reporter_ = reporter;
  ownerName_ = ownerName;
}

bool CBaseThread::Start(const std::string& name) {
  if (thread_.IsStarted()) {
    if (!thread_.HasEnded()) {
      // Still running: left alone. The stop event is not touched either, so
      // a stop the thread asked for itself still takes effect.
      return false;
    }
    thread_.Join();
  }
  // Cleared only after the old thread has been joined; an event left set by an earlier Stop would
  // already signal the new run.
  stopEvent_.Reset();
  name_ = name;
  return thread_.Start(name_, [this] { Run(); });
}

bool CBaseThread::Stop(uint32_t timeoutMs) {
  stopEvent_.Set();
  if (!thread_.IsStarted()) {
    return true;
  }
  // A thread cannot join itself, so false means that the stop is requested but not complete.
  if (thread_.IsCurrent()) {
    return false;
  }
  if (!thread_.Join(timeoutMs)) {
    ReportOverdueStop(timeoutMs);
    // Waits without a limit: the timeout only decides when to report.
    thread_.Join();
  }
  return true;
}

void CBaseThread::ReportOverdueStop(uint32_t timeoutMs) {
  if (reporter_ == nullptr) {
    return;
  }
  reporter_->Message(kLevelFailure,
                     "%s: the thread \"%s\" of %s has not ended %u ms after it was asked to "
                     "stop; waiting until it ends",
                     "korvel::CBaseThread::Stop", name_.c_str(),
                     ownerName_.empty() ? "an unnamed owner" : ownerName_.c_str(), timeoutMs);
}

}  // namespace korvel
