// What both backends of TcpConnection share: the checks of each call and
// the reading of the address. The system calls are in platform/posix/ and
// platform/windows/.
#include "platform/TcpConnection.h"

#include "platform/Ipv4Endpoint.h"
#include "platform/SocketCalls.h"

namespace platform {

ConnectStatus TcpConnection::StartConnect(const char* dottedAddress, uint16_t port) {
  connectError_ = 0;
  uint32_t hostOrder = 0;
  if (!IsOpen() || !ParseIpv4Address(dottedAddress, hostOrder)) {
    connectError_ = IsOpen() ? kErrors.badAddress : kErrors.noSocket;
    return ConnectStatus::Failed;
  }
  if (ConnectSocket(NativeSocket(), Ipv4Endpoint{hostOrder, port})) {
    return ConnectStatus::Connected;
  }
  const int error = LastSocketError();
  if (error == kErrors.inProgress || error == kErrors.wouldBlock || error == kErrors.interrupted) {
    return ConnectStatus::Pending;
  }
  connectError_ = error;
  return ConnectStatus::Failed;
}

ConnectStatus TcpConnection::PollConnect(uint32_t waitMs) {
  connectError_ = 0;
  if (!IsOpen()) {
    connectError_ = kErrors.noSocket;
    return ConnectStatus::Failed;
  }
  return PollConnectSystem(waitMs);
}

ConnectFailure TcpConnection::LastConnectFailure() const {
  if (connectError_ == 0) {
    return ConnectFailure::None;
  }
  if (connectError_ == kErrors.refused) {
    return ConnectFailure::Refused;
  }
  const bool unreachable =
      connectError_ == kErrors.hostUnreachable || connectError_ == kErrors.networkUnreachable;
  return unreachable ? ConnectFailure::Unreachable : ConnectFailure::Other;
}

std::string TcpConnection::LastConnectFailureText() const {
  return connectError_ == 0 ? std::string() : ErrorText(connectError_);
}

SendStatus TcpConnection::Send(const void* data, size_t length, size_t& sent) {
  sent = 0;
  return IsOpen() ? SendSystem(data, length, sent) : SendStatus::Failed;
}

ReceiveStatus TcpConnection::Receive(uint8_t* buffer, size_t capacity, size_t& received) {
  received = 0;
  if (!IsOpen() || buffer == nullptr || capacity == 0) {
    return ReceiveStatus::Failed;
  }
  return ReceiveSystem(buffer, capacity, received);
}

}  // namespace platform
