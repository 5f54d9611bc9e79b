#include "platform/ThreadLiveness.h"

#include <windows.h>

namespace platform {

bool IsThreadRunning(uint32_t threadId) {
  const HANDLE thread = OpenThread(SYNCHRONIZE, FALSE, threadId);
  if (thread == nullptr) {
    // No thread of that id; any other refusal (no access) tells nothing.
    return GetLastError() != ERROR_INVALID_PARAMETER;
  }
  const bool running = WaitForSingleObject(thread, 0) == WAIT_TIMEOUT;
  CloseHandle(thread);
  return running;
}

}  // namespace platform
