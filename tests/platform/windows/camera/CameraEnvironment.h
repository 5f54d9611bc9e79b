// What tests/run-wine.sh tells a Windows test program about the camera
// simulator it started: its address and credentials, its output, and the
// pipe to its command input.
#pragma once

#include <string>

namespace wine_camera {

// False (with a reason) when the program was not started with a camera.
bool Present(std::string& reason);

std::string Address();
std::string User();
std::string Password();
// An address in the same network where nothing listens.
std::string QuietAddress();

// Everything the simulator has printed so far.
std::string Log();
// Sends one command line to the simulator and waits (up to 5 s) until its
// output holds `confirmation`. False when it did not.
bool Command(const std::string& line, const std::string& confirmation);

}  // namespace wine_camera
