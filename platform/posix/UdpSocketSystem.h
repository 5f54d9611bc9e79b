// The POSIX backend's state of a UdpSocket, for its UdpSocket.cpp and the
// DatagramPoller that watches such sockets.
#pragma once

#include "platform/UdpSocket.h"

namespace platform {

struct UdpSocket::System {
  int descriptor = -1;
};

}  // namespace platform
