// LoopbackListener: a TCP server on a free loopback port for the tests of
// the platform layer's connection, with one accepted peer that sends,
// receives and closes as a test tells it. Blocking calls are bounded by a
// time-out. Built on the camera simulator's sockets, so that it shares no
// code with the connection it tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "simulator/NetSocket.h"

namespace testsupport {

class LoopbackListener {
public:
  LoopbackListener();
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  // Listens on 127.0.0.1 and a free port; false when the system refuses.
  bool Open();
  uint16_t Port() const { return port_; }
  // Stops listening (the port then refuses connections) and drops the peer.
  void Close();

  // Waits up to `timeoutMs` for a connection and takes it as the peer.
  bool Accept(uint32_t timeoutMs);
  bool SendToPeer(const std::string& bytes);
  // Up to `length` bytes the peer received within `timeoutMs`, fewer when
  // the connection closed first.
  std::string ReceiveFromPeer(size_t length, uint32_t timeoutMs);
  void ClosePeer();

private:
  simulator::NetSocket listener_;
  simulator::NetSocket peer_;
  uint16_t port_ = 0;
};

}  // namespace testsupport
