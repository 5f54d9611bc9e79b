// What the simulator asks of the process it runs in.
#pragma once

namespace simulator {

// The system's number of this process.
unsigned CurrentProcessNumber();
// A peer that goes away mid-answer gives an error, not a signal that ends
// the process (nothing to do where the system has no such signal).
void IgnoreBrokenPipeSignal();

}  // namespace simulator
