// What the tests ask of the thread list on either system; the list itself
// is in support/posix/ and support/windows/.
#include "tests/support/LibraryThreads.h"

#include <chrono>

#include "tests/support/Eventually.h"

namespace testsupport {

size_t ThreadCount() { return ThreadNames().size(); }

bool WaitForThreadCount(size_t count, uint32_t timeoutMs) {
  // Reading the system's thread list costs more than most conditions.
  return Eventually([&] { return ThreadCount() <= count; }, std::chrono::milliseconds(timeoutMs),
                    std::chrono::milliseconds(20));
}

}  // namespace testsupport
