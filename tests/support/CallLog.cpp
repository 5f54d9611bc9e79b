/*
 * Appends to, copies and clears one list under one mutex, so a reader gets a snapshot that later
 * calls don't change.
 */
#include "tests/support/CallLog.h"

namespace testsupport {

void CallLog::Add(std::string call) {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.push_back(std::move(call));
}

std::vector<std::string> CallLog::Calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

void CallLog::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.clear();
}

}  // namespace testsupport
