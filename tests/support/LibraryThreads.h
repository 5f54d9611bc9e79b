// The threads of this process, by name, as the system lists them: tests use
// it to check that the library left no thread of its own behind. On Windows
// only the threads that have a name (as every thread of the library has).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

std::vector<std::string> ThreadNames();
size_t ThreadCount();
// Waits up to `timeoutMs` until the process has at most `count` threads.
bool WaitForThreadCount(size_t count, uint32_t timeoutMs);

}  // namespace testsupport
