// Whether a thread of this or another process still runs, by the numeric id
// that CurrentThreadId gives (Linux: the kernel's thread id, which /proc
// shows; Windows: the system's thread id). Used to tell a lock shared between
// processes whose owner died holding it.
#pragma once

#include <cstdint>

namespace platform {

// False only when the system says that no thread of that id runs (one that
// has ended, or a process that was killed, also one not yet reaped); true
// when it runs or the system cannot tell.
bool IsThreadRunning(uint32_t threadId);

}  // namespace platform
