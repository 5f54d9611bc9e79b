#include "simulator/SystemProcess.h"

#include <windows.h>

namespace simulator {

unsigned CurrentProcessNumber() { return static_cast<unsigned>(GetCurrentProcessId()); }

// Winsock reports a peer that has gone as an error; there is no signal.
void IgnoreBrokenPipeSignal() {}

}  // namespace simulator
