/*
 * Plays a TCP server on the loopback address for one client at a time, over Winsock. Open starts
 * Winsock and picks a port, Accept takes a waiting client as the peer, and sending and receiving
 * go to that peer. Both sockets are held as signed integers in which -1 stands for none.
 */
#include "tests/support/LoopbackListener.h"

#include <winsock2.h>

#include <algorithm>
#include <climits>

#include "platform/windows/WinsockSession.h"

namespace testsupport {

namespace {

SOCKET Handle(std::intptr_t socket) { return static_cast<SOCKET>(socket); }

bool WaitReadable(std::intptr_t socket, uint32_t timeoutMs) {
  WSAPOLLFD entry{Handle(socket), POLLRDNORM, 0};
  // A time-out above INT_MAX would turn negative in the cast, and WSAPoll takes a negative
  // time-out as waiting without end.
  return WSAPoll(&entry, 1, static_cast<int>(std::min<uint32_t>(timeoutMs, INT_MAX))) > 0;
}

void CloseSocket(std::intptr_t& socket) {
  // INVALID_SOCKET becomes -1 as a signed integer. The test is for that value alone, since SOCKET
  // is unsigned and has no other reserved value. Resetting to -1 makes a second close do nothing.
  if (socket != -1) {
    closesocket(Handle(socket));
    socket = -1;
  }
}

}  // namespace

LoopbackListener::LoopbackListener() = default;

LoopbackListener::~LoopbackListener() { Close(); }

bool LoopbackListener::Open() {
  // Winsock stays started for the test program's life.
  static platform::WinsockSession winsock;
  // Opening again drops the old listener and peer first, so a failed Open leaves neither behind.
  Close();
  if (!winsock.Start()) {
    return false;
  }
  const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (listener == INVALID_SOCKET) {
    return false;
  }
  listener_ = static_cast<std::intptr_t>(listener);
  sockaddr_in address{};
  // With sin_port left at 0 the system assigns a free port, which getsockname then writes into the
  // address.
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof(address);
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      listen(listener, 4) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // The listener is already stored in listener_ here, so Close releases it.
    Close();
    return false;
  }
  port_ = ntohs(address.sin_port);
  return true;
}

void LoopbackListener::Close() {
  ClosePeer();
  CloseSocket(listener_);
}

bool LoopbackListener::Accept(uint32_t timeoutMs) {
  if (listener_ == -1 || !WaitReadable(listener_, timeoutMs)) {
    return false;
  }
  // Reached only when a client is waiting: a time-out leaves the earlier peer connected, while a
  // failed accept leaves no peer.
  ClosePeer();
  const SOCKET peer = accept(Handle(listener_), nullptr, nullptr);
  if (peer == INVALID_SOCKET) {
    return false;
  }
  peer_ = static_cast<std::intptr_t>(peer);
  return true;
}

bool LoopbackListener::SendToPeer(const std::string& bytes) {
  // Only a send that takes the whole string counts as success.
  return peer_ != -1 && send(Handle(peer_), bytes.data(), static_cast<int>(bytes.size()), 0) ==
                            static_cast<int>(bytes.size());
}

std::string LoopbackListener::ReceiveFromPeer(size_t length, uint32_t timeoutMs) {
  std::string received;
  char buffer[4096];
  // Each pass waits up to the full time-out again, so slow data can make the call last longer than
  // timeoutMs. A time-out, a closed connection or an error ends the loop, and what has arrived so
  // far is returned.
  while (peer_ != -1 && received.size() < length && WaitReadable(peer_, timeoutMs)) {
    const size_t wanted = std::min(sizeof(buffer), length - received.size());
    const int got = recv(Handle(peer_), buffer, static_cast<int>(wanted), 0);
    if (got <= 0) {
      break;
    }
    received.append(buffer, static_cast<size_t>(got));
  }
  return received;
}

void LoopbackListener::ClosePeer() { CloseSocket(peer_); }

}  // namespace testsupport
