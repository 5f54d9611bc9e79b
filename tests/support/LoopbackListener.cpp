/*
 * Keeps one listening socket and one accepted peer. Open binds and records the port, Accept then
 * takes a connection, and sending and receiving work on that peer until it is closed. Accept and
 * ReceiveFromPeer wait through WaitReadable before they touch a socket.
 */
#include "tests/support/LoopbackListener.h"

#include <algorithm>
#include <climits>

namespace testsupport {

namespace {

bool WaitReadable(const simulator::NetSocket& socket, uint32_t timeoutMs) {
  simulator::SocketWatch watch;
  watch.handle = socket.Native();
  // The clamp keeps a time-out above INT_MAX from turning negative in the cast.
  return simulator::WaitForSockets(&watch, 1,
                                   static_cast<int>(std::min<uint32_t>(timeoutMs, INT_MAX))) == 1;
}

}  // namespace

LoopbackListener::LoopbackListener() = default;

LoopbackListener::~LoopbackListener() { Close(); }

bool LoopbackListener::Open() {
  Close();
  listener_ = simulator::NetSocket::Tcp();
  // Port 0 lets the system pick a free port, so the number can only be read back after the bind.
  if (!listener_.IsOpen() || !listener_.Bind("127.0.0.1", 0) || !listener_.Listen(4)) {
    Close();
    return false;
  }
  port_ = listener_.LocalPort();
  return port_ != 0;
}

void LoopbackListener::Close() {
  ClosePeer();
  listener_.Close();
}

bool LoopbackListener::Accept(uint32_t timeoutMs) {
  if (!listener_.IsOpen() || !WaitReadable(listener_, timeoutMs)) {
    return false;
  }
  ClosePeer();
  std::string peerAddress;
  peer_ = listener_.Accept(peerAddress);
  return peer_.IsOpen();
}

bool LoopbackListener::SendToPeer(const std::string& bytes) {
  return peer_.IsOpen() &&
         peer_.Send(bytes.data(), bytes.size()) == static_cast<long>(bytes.size());
}

std::string LoopbackListener::ReceiveFromPeer(size_t length, uint32_t timeoutMs) {
  std::string received;
  char buffer[4096];
  while (peer_.IsOpen() && received.size() < length && WaitReadable(peer_, timeoutMs)) {
    // Asking for no more than the remainder leaves later bytes in the socket: with a length of
    // 5000, a full first read of 4096 leaves 904 to ask for.
    const long got = peer_.Receive(buffer, std::min(sizeof(buffer), length - received.size()));
    if (got <= 0) {
      break;
    }
    received.append(buffer, static_cast<size_t>(got));
  }
  return received;
}

void LoopbackListener::ClosePeer() { peer_.Close(); }

}  // namespace testsupport
