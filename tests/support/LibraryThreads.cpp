// What the tests ask of the thread list on either system; the list itself
// is in support/posix/ and support/windows/.
#include "tests/support/LibraryThreads.h"

#include <chrono>
#include <thread>

namespace testsupport {

size_t ThreadCount() { return ThreadNames().size(); }

bool WaitForThreadCount(size_t count, uint32_t timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (ThreadCount() > count) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace testsupport
