/*
 * Keeps the count of open passes and the closed flag under one lock, so a Pass is either refused
 * or counted before CloseAndWait sees zero; the last Leave wakes it.
 */
#include "threading/CallGate.h"

namespace korvel {

CCallGate::Pass::Pass(CCallGate& gate) : gate_(gate), open_(gate.Enter()) {}

CCallGate::Pass::~Pass() {
  if (open_) {
    gate_.Leave();
  }
}

bool CCallGate::Enter() {
  platform::MutexLock guard(lock_);
  if (closed_) {
    return false;
  }
  ++inside_;
  return true;
}

void CCallGate::Leave() {
  platform::MutexLock guard(lock_);
  if (--inside_ == 0) {
    left_.NotifyAll();
  }
}

void CCallGate::CloseAndWait() {
  platform::MutexLock guard(lock_);
  closed_ = true;
  while (inside_ != 0) {
    guard.Wait(left_);
  }
}

}  // namespace korvel
