#include "platform/ThreadLiveness.h"

#include <windows.h>

#include "platform/windows/ScopedHandle.h"

namespace platform {

bool IsThreadRunning(uint32_t threadId) {
  const windows::ScopedHandle thread(OpenThread(SYNCHRONIZE, FALSE, threadId));
  if (!thread.IsValid()) {
    // No thread of that id; any other refusal (no access) tells nothing.
    return GetLastError() != ERROR_INVALID_PARAMETER;
  }
  return WaitForSingleObject(thread.Get(), 0) == WAIT_TIMEOUT;
}

}  // namespace platform
