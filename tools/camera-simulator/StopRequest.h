// How the simulator program is told to stop: SIGINT or SIGTERM (taken by
// the main thread only), on Windows Ctrl+C, Ctrl+Break or the console's
// closing.
#pragma once

#include <string>

class StopRequest {
public:
  // Before any thread starts, so that every thread leaves the request to
  // the one that waits.
  static void Install();
  // Waits up to a second: the request's name ("SIGTERM"...), or empty.
  static std::string WaitASecond();
  // The ways to stop the program, for its help text ("SIGINT or SIGTERM").
  static const char* Ways();
};
