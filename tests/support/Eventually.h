// Waiting on a condition with a deadline, for tests of threaded code.
#pragma once

#include <chrono>
#include <thread>

namespace testsupport {

// Polls `condition` every few milliseconds until it holds or `timeout` has
// passed; returns its last value.
template <typename Condition>
bool Eventually(Condition condition,
                std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return condition();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace testsupport
