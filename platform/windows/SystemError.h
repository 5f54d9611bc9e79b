// The system's words for a Windows or Winsock error number.
#pragma once

#include <string>

namespace platform {
namespace windows {

// "No connection could be made because the target machine actively refused
// it" for WSAECONNREFUSED: the system's message without its line end and
// final full stop, or "error N" when the system has none.
std::string SystemErrorText(unsigned long error);

}  // namespace windows
}  // namespace platform
