// What both backends of NetSocket share; the system calls are in
// simulator/posix and simulator/windows.
#include "simulator/NetSocket.h"

#include "simulator/SocketCalls.h"

namespace simulator {

NetSocket& NetSocket::operator=(NetSocket&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = other.Release();
  }
  return *this;
}

NetSocket::Handle NetSocket::Release() {
  const Handle handle = handle_;
  handle_ = kNone;
  return handle;
}

uint16_t NetSocket::LocalPort() const {
  std::string address;
  uint16_t port = 0;
  return EndOf(handle_, false, address, port) ? port : 0;
}

bool NetSocket::IsDottedAddress(const std::string& address) { return IsDottedIpv4(address); }

}  // namespace simulator
