#include "platform/TcpConnection.h"

#include <winsock2.h>

#include <climits>

#include "platform/Ipv4Endpoint.h"
#include "platform/windows/SystemError.h"

namespace platform {

namespace {

SOCKET Handle(std::intptr_t socket) { return static_cast<SOCKET>(socket); }

int ToPollTimeout(uint32_t milliseconds) {
  return milliseconds > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(milliseconds);
}

// A socket that later processes do not inherit.
SOCKET NewSocket(int type, int protocol) {
  return WSASocketW(AF_INET, type, protocol, nullptr, 0,
                    WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
}

bool SetNonBlockingMode(SOCKET socket, bool nonBlocking) {
  u_long mode = nonBlocking ? 1 : 0;
  return ioctlsocket(socket, FIONBIO, &mode) == 0;
}

sockaddr_in LoopbackAddress(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

}  // namespace

TcpConnection::~TcpConnection() { Close(); }

bool TcpConnection::OpenWakeSocket() {
  const SOCKET wake = NewSocket(SOCK_DGRAM, IPPROTO_UDP);
  if (wake == INVALID_SOCKET) {
    return false;
  }
  wake_ = static_cast<std::intptr_t>(wake);
  // Bound to a loopback port of its own and connected to itself, so that
  // ShutdownReceive only has to send it a byte.
  sockaddr_in address = LoopbackAddress(0);
  int length = sizeof(address);
  return bind(wake, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
         getsockname(wake, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
         connect(wake, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
         SetNonBlockingMode(wake, true);
}

void TcpConnection::CloseWakeSocket() {
  if (wake_ != kNoSocket) {
    closesocket(Handle(wake_));
    wake_ = kNoSocket;
  }
}

bool TcpConnection::Create() {
  Close();
  if (!session_.Start()) {
    return false;
  }
  const SOCKET socket = NewSocket(SOCK_STREAM, IPPROTO_TCP);
  if (socket == INVALID_SOCKET) {
    Close();
    return false;
  }
  socket_ = static_cast<std::intptr_t>(socket);
  if (!OpenWakeSocket()) {
    Close();
    return false;
  }
  return true;
}

void TcpConnection::ShutdownReceive() {
  // Winsock neither ends a receive that waits in another thread on
  // shutdown(SD_RECEIVE), nor wakes a poll there; and it resets a connection
  // that receives data after it. So the connection itself is left as it is:
  // the flag makes every later receive return at once, and the byte on the
  // wake socket ends the one that waits now.
  if (socket_ == kNoSocket) {
    return;
  }
  receiveShut_.store(true);
  const char wake = 1;
  send(Handle(wake_), &wake, 1, 0);
}

void TcpConnection::Close() {
  if (socket_ != kNoSocket) {
    closesocket(Handle(socket_));
    socket_ = kNoSocket;
  }
  CloseWakeSocket();
  receiveShut_.store(false);
  receiveTimeoutMs_ = 0;
  nonBlocking_ = false;
  session_.End();
}

bool TcpConnection::SetReceiveBufferSize(int bytes) {
  return setsockopt(Handle(socket_), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&bytes),
                    sizeof(bytes)) == 0;
}

bool TcpConnection::SetReceiveTimeout(uint32_t milliseconds) {
  // Receives wait with a poll bounded by this time; the option is set too,
  // for the system's own view of the socket.
  const DWORD value = milliseconds;
  if (setsockopt(Handle(socket_), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&value),
                 sizeof(value)) != 0) {
    return false;
  }
  receiveTimeoutMs_ = milliseconds;
  return true;
}

bool TcpConnection::SetSendTimeout(uint32_t milliseconds) {
  const DWORD value = milliseconds;
  return setsockopt(Handle(socket_), SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&value),
                    sizeof(value)) == 0;
}

bool TcpConnection::SetNonBlocking(bool nonBlocking) {
  if (socket_ == kNoSocket || !SetNonBlockingMode(Handle(socket_), nonBlocking)) {
    return false;
  }
  nonBlocking_ = nonBlocking;
  return true;
}

ConnectStatus TcpConnection::StartConnect(const char* dottedAddress, uint16_t port) {
  connectError_ = 0;
  uint32_t hostOrder = 0;
  if (socket_ == kNoSocket || !ParseIpv4Address(dottedAddress, hostOrder)) {
    connectError_ = socket_ == kNoSocket ? WSAENOTSOCK : WSAEINVAL;
    return ConnectStatus::Failed;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(hostOrder);
  if (connect(Handle(socket_), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
    return ConnectStatus::Connected;
  }
  // WSAEWOULDBLOCK is the non-blocking connect's "in progress".
  const int error = WSAGetLastError();
  if (error == WSAEWOULDBLOCK || error == WSAEINPROGRESS || error == WSAEINTR) {
    return ConnectStatus::Pending;
  }
  connectError_ = error;
  return ConnectStatus::Failed;
}

ConnectStatus TcpConnection::PollConnect(uint32_t waitMs) {
  connectError_ = 0;
  if (socket_ == kNoSocket) {
    connectError_ = WSAENOTSOCK;
    return ConnectStatus::Failed;
  }
  WSAPOLLFD entry{};
  entry.fd = Handle(socket_);
  entry.events = POLLWRNORM;
  const int ready = WSAPoll(&entry, 1, ToPollTimeout(waitMs));
  if (ready < 0) {
    connectError_ = WSAGetLastError();
    return ConnectStatus::Failed;
  }
  int error = 0;
  int length = sizeof(error);
  if (getsockopt(Handle(socket_), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) !=
          0 ||
      error != 0) {
    // Also after a quiet poll: older systems' WSAPoll does not report a
    // refused connect at all, its error is there all the same.
    connectError_ = error != 0 ? error : WSAGetLastError();
    return ConnectStatus::Failed;
  }
  if (ready == 0) {
    return ConnectStatus::Pending;
  }
  if ((entry.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 || (entry.revents & POLLWRNORM) == 0) {
    connectError_ = WSAENOTCONN;
    return ConnectStatus::Failed;
  }
  return ConnectStatus::Connected;
}

ConnectFailure TcpConnection::LastConnectFailure() const {
  switch (connectError_) {
    case 0:
      return ConnectFailure::None;
    case WSAECONNREFUSED:
      return ConnectFailure::Refused;
    case WSAEHOSTUNREACH:
    case WSAENETUNREACH:
      return ConnectFailure::Unreachable;
    default:
      return ConnectFailure::Other;
  }
}

std::string TcpConnection::LastConnectFailureText() const {
  return connectError_ == 0 ? std::string() : windows::SystemErrorText(static_cast<unsigned long>(connectError_));
}

SendStatus TcpConnection::Send(const void* data, size_t length, size_t& sent) {
  sent = 0;
  if (socket_ == kNoSocket) {
    return SendStatus::Failed;
  }
  // Winsock sends an int's worth at most; the rest is a short send.
  const int portion = length > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(length);
  const int result = send(Handle(socket_), static_cast<const char*>(data), portion, 0);
  if (result >= 0) {
    sent = static_cast<size_t>(result);
    return SendStatus::Sent;
  }
  // The send time-out shows as WSAETIMEDOUT, a full non-blocking socket as
  // WSAEWOULDBLOCK.
  const int error = WSAGetLastError();
  return (error == WSAETIMEDOUT || error == WSAEWOULDBLOCK) ? SendStatus::TimedOut
                                                            : SendStatus::Failed;
}

int TcpConnection::ReceiveWaitMs() const {
  if (nonBlocking_ || receiveShut_.load()) {
    return 0;
  }
  return receiveTimeoutMs_ == 0 ? -1 : ToPollTimeout(receiveTimeoutMs_);
}

ReceiveStatus TcpConnection::Receive(uint8_t* buffer, size_t capacity, size_t& received) {
  received = 0;
  if (socket_ == kNoSocket || buffer == nullptr || capacity == 0) {
    return ReceiveStatus::Failed;
  }
  // The wait is a poll on the connection and on the wake socket, so that
  // ShutdownReceive ends it from another thread; recv itself then never waits.
  WSAPOLLFD entries[2]{};
  entries[0].fd = Handle(socket_);
  entries[0].events = POLLRDNORM;
  entries[1].fd = Handle(wake_);
  entries[1].events = POLLRDNORM;
  const int ready = WSAPoll(entries, 2, ReceiveWaitMs());
  if (ready < 0) {
    return ReceiveStatus::Failed;
  }
  if (entries[0].revents == 0) {
    // Nothing to read: shut down (Closed once nothing is left), or the time-out.
    return receiveShut_.load() ? ReceiveStatus::Closed : ReceiveStatus::TimedOut;
  }
  const int portion =
      capacity > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(capacity);
  const int result = recv(Handle(socket_), reinterpret_cast<char*>(buffer), portion, 0);
  if (result > 0) {
    received = static_cast<size_t>(result);
    return ReceiveStatus::Received;
  }
  if (result == 0) {
    return ReceiveStatus::Closed;
  }
  // The poll said readable, so "would block" is only a race with another
  // reader. WSAETIMEDOUT here means the connection itself died, as on Linux.
  const int error = WSAGetLastError();
  if (error == WSAEWOULDBLOCK) {
    return ReceiveStatus::TimedOut;
  }
  return error == WSAESHUTDOWN ? ReceiveStatus::Closed : ReceiveStatus::Failed;
}

}  // namespace platform
