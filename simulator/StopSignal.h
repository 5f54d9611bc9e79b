// A signal that wakes every thread waiting on it in WaitForSockets and
// stays raised: the servers' stop (an eventfd, or on Windows a datagram a
// socket sends itself).
#pragma once

#include <string>

#include "simulator/NetSocket.h"

namespace simulator {

class StopSignal {
public:
  StopSignal() = default;
  ~StopSignal();
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  // False with `error` set.
  bool Open(std::string& error);
  bool IsOpen() const { return handle_ != NetSocket::kNone; }
  void Raise();
  void Close();
  // For a SocketWatch.
  NetSocket::Handle Handle() const { return handle_; }

private:
  NetSocket::Handle handle_ = NetSocket::kNone;
};

}  // namespace simulator
