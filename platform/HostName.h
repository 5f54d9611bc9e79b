// The name of the machine the process runs on.
#pragma once

#include <string>

namespace platform {

// The system's host name, at most 127 characters. False when the system does
// not give one (then `name` is left as it is).
bool GetHostName(std::string& name);

}  // namespace platform
