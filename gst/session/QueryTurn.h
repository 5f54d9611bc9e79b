// The driver's capability query exists once per process (the library keeps
// it in library-wide state, and a second InitCapabilityQuery is refused), so
// the camera sessions of a process take turns at it: one holds the turn from
// InitCapabilityQuery to UninitCapabilityQuery, the others wait.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace mediahost {

class QueryTurn {
public:
  // The turn of this process.
  static QueryTurn& OfProcess();

  // Waits for the turn until it is free (true: the caller holds it) or
  // `cancelled` is set (false). Whoever sets a waiter's flag calls
  // WakeWaiters afterwards.
  bool Take(const std::atomic<bool>& cancelled);
  void Give();
  void WakeWaiters();

  // Holds the turn for a scope.
  class Holder {
  public:
    Holder(QueryTurn& turn, const std::atomic<bool>& cancelled)
        : turn_(turn), held_(turn.Take(cancelled)) {}
    ~Holder() {
      if (held_) turn_.Give();
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    bool Held() const { return held_; }

  private:
    QueryTurn& turn_;
    const bool held_;
  };

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool taken_ = false;  // guarded by mutex_
};

}  // namespace mediahost
