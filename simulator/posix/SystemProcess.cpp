/*
 * Gives the process id, and sets SIGPIPE to be ignored process-wide.
 */
#include "simulator/SystemProcess.h"

#include <unistd.h>

#include <csignal>

namespace simulator {

unsigned CurrentProcessNumber() { return static_cast<unsigned>(getpid()); }

void IgnoreBrokenPipeSignal() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace simulator
