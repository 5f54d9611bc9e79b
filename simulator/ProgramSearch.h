// Finding the peer programs (FFmpeg) the simulator drives.
#pragma once

#include <string>

namespace simulator {

// Full path of a program found on PATH, or empty.
std::string FindProgram(const std::string& name);

}  // namespace simulator
