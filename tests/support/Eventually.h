// The tests' one way to wait for something another thread or process does:
// a condition polled until it holds or a deadline passes.
#pragma once

#include <chrono>
#include <thread>

namespace testsupport {

// Polls `condition` every `interval` until it holds or `timeout` has passed;
// returns its last value. A condition that costs much (a request, a file or
// the system's thread list read) is polled less often.
template <typename Condition>
bool Eventually(Condition condition,
                std::chrono::milliseconds timeout = std::chrono::milliseconds(5000),
                std::chrono::milliseconds interval = std::chrono::milliseconds(2)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return condition();
    }
    std::this_thread::sleep_for(interval);
  }
  return true;
}

}  // namespace testsupport
