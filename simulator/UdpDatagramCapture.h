// A UDP socket on a loopback address that keeps every datagram it gets, in
// arrival order, for tests that capture what a peer sends.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "simulator/NetSocket.h"
#include "simulator/RtpDatagramList.h"

namespace simulator {

class UdpDatagramCapture {
public:
  UdpDatagramCapture() = default;
  UdpDatagramCapture(const UdpDatagramCapture&) = delete;
  UdpDatagramCapture& operator=(const UdpDatagramCapture&) = delete;
  ~UdpDatagramCapture() = default;

  // Binds to `address` and `port` (0: any free port). False with `error` set.
  bool Open(const std::string& address, uint16_t port, std::string& error);
  NetSocket::Handle Fd() const { return socket_.Native(); }
  uint16_t Port() const { return port_; }

  // Takes every datagram waiting now.
  void ReceiveWaiting();
  // Takes datagrams until none came for `quiet`, or `limit` passed.
  void ReceiveUntilQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds limit);

  const DatagramList& Datagrams() const { return datagrams_; }
  DatagramList TakeDatagrams();

private:
  NetSocket socket_;
  uint16_t port_ = 0;
  DatagramList datagrams_;
};

}  // namespace simulator
