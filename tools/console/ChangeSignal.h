// A count of changes that the page's event streams wait on: every camera
// bumps it when something the page shows changed at once (an input, a
// relay, the diagnosis), and the streams send the state anew.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class ChangeSignal {
public:
  void Bump() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++count_;
    }
    changed_.notify_all();
  }
  uint64_t Count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
  }
  // Waits until the count is above `seen` or `timeout` passed; the count.
  uint64_t WaitBeyond(uint64_t seen, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return count_ > seen; });
    return count_;
  }

private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  uint64_t count_ = 0;
};
