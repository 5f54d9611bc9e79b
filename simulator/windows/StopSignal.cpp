#include "simulator/StopSignal.h"

namespace simulator {

// WSAPoll waits on sockets only: the signal is a UDP socket on the loopback
// address that, once raised, holds a datagram it sent itself (never read, so
// it stays readable).
namespace {
constexpr const char kLoopback[] = "127.0.0.1";
}

StopSignal::~StopSignal() { Close(); }

bool StopSignal::Open(std::string& error) {
  NetSocket socket = NetSocket::Udp();
  // Connected to itself: WSAPoll reports an unconnected socket as hung up.
  if (!socket.IsOpen() || !socket.Bind(kLoopback, 0) || socket.LocalPort() == 0 ||
      !socket.Connect(kLoopback, socket.LocalPort())) {
    error = "the stop signal's socket: " + NetSocket::ErrorText(NetSocket::LastError());
    return false;
  }
  handle_ = socket.Release();
  return true;
}

void StopSignal::Raise() {
  NetSocket socket(handle_);
  const char wake = 1;
  socket.Send(&wake, 1);
  socket.Release();
}

void StopSignal::Close() {
  NetSocket closing(handle_);
  handle_ = NetSocket::kNone;
}

}  // namespace simulator
