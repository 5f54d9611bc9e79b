/*
 * Turns a stop request into a flag, a manual-reset event and a call to the registered abort
 * function, all under one lock.
 */
#include "threading/StopSignal.h"

#include <utility>

namespace korvel {

void CStopSignal::Set() {
  platform::MutexLock guard(lock_);
  set_.store(true);
  event_.Set();
  if (abort_) {
    abort_();
  }
}

void CStopSignal::Reset() {
  platform::MutexLock guard(lock_);
  set_.store(false);
  event_.Reset();
}

bool CStopSignal::Wait(uint32_t milliseconds) { return event_.Wait(milliseconds) || IsSet(); }

CStopSignal::AbortScope::AbortScope(CStopSignal& signal, std::function<void()> abort)
    : signal_(signal) {
  platform::MutexLock guard(signal_.lock_);
  signal_.abort_ = std::move(abort);
  // Set may have run before abort_ was registered; without this test the operation would never be
  // aborted by that stop.
  if (signal_.set_.load()) {
    signal_.abort_();
  }
}

CStopSignal::AbortScope::~AbortScope() {
  platform::MutexLock guard(signal_.lock_);
  signal_.abort_ = nullptr;
}

}  // namespace korvel
