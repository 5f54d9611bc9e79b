#include "gst/session/QueryTurn.h"

namespace mediahost {

QueryTurn& QueryTurn::OfProcess() {
  static QueryTurn turn;
  return turn;
}

bool QueryTurn::Take(const std::atomic<bool>& cancelled) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return !taken_ || cancelled.load(); });
  if (cancelled.load()) return false;
  taken_ = true;
  return true;
}

void QueryTurn::Give() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    taken_ = false;
  }
  changed_.notify_all();
}

void QueryTurn::WakeWaiters() {
  // Taking the lock orders the waiter's flag before its next look at it.
  { std::lock_guard<std::mutex> lock(mutex_); }
  changed_.notify_all();
}

}  // namespace mediahost
