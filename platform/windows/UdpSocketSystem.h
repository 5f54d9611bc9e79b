// The Windows backend's state of a UdpSocket, for its UdpSocket.cpp and the
// DatagramPoller that watches such sockets.
#pragma once

#include <winsock2.h>

#include <atomic>
#include <cstdint>

#include "platform/UdpSocket.h"
#include "platform/windows/WinsockSession.h"

namespace platform {

struct UdpSocket::System {
  WinsockSession session;
  SOCKET socket = INVALID_SOCKET;
  // The socket is always non-blocking on Windows; the waiting receives and
  // sends wait for it with these time-outs (0: no limit).
  std::atomic<uint32_t> receiveTimeoutMs{0};
  std::atomic<uint32_t> sendTimeoutMs{0};
  // Set by Shutdown: the poller reports the socket hung up, and waiting
  // receives that find nothing report 0 bytes.
  std::atomic<bool> shutDown{false};

  ~System() {
    if (socket != INVALID_SOCKET) closesocket(socket);
  }
};

}  // namespace platform
