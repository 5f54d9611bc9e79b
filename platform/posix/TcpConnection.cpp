#include "platform/TcpConnection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/Ipv4Endpoint.h"

namespace platform {

namespace {

int Descriptor(std::intptr_t socket) { return static_cast<int>(socket); }

bool IsWouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

timeval ToTimeval(uint32_t milliseconds) {
  timeval value{};
  value.tv_sec = static_cast<time_t>(milliseconds / 1000);
  value.tv_usec = static_cast<suseconds_t>((milliseconds % 1000) * 1000);
  return value;
}

int ToPollTimeout(uint32_t milliseconds) {
  return milliseconds > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(milliseconds);
}

}  // namespace

TcpConnection::~TcpConnection() { Close(); }

bool TcpConnection::Create() {
  Close();
  const int descriptor = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  socket_ = descriptor >= 0 ? descriptor : kNoSocket;
  return socket_ != kNoSocket;
}

void TcpConnection::ShutdownReceive() {
  if (socket_ != kNoSocket) {
    shutdown(Descriptor(socket_), SHUT_RD);
  }
}

void TcpConnection::Close() {
  if (socket_ != kNoSocket) {
    close(Descriptor(socket_));
    socket_ = kNoSocket;
  }
}

bool TcpConnection::SetReceiveBufferSize(int bytes) {
  return setsockopt(Descriptor(socket_), SOL_SOCKET, SO_RCVBUF, &bytes, sizeof(bytes)) == 0;
}

bool TcpConnection::SetReceiveTimeout(uint32_t milliseconds) {
  const timeval value = ToTimeval(milliseconds);
  return setsockopt(Descriptor(socket_), SOL_SOCKET, SO_RCVTIMEO, &value, sizeof(value)) == 0;
}

bool TcpConnection::SetSendTimeout(uint32_t milliseconds) {
  const timeval value = ToTimeval(milliseconds);
  return setsockopt(Descriptor(socket_), SOL_SOCKET, SO_SNDTIMEO, &value, sizeof(value)) == 0;
}

bool TcpConnection::SetNonBlocking(bool nonBlocking) {
  const int flags = fcntl(Descriptor(socket_), F_GETFL);
  if (flags < 0) {
    return false;
  }
  const int wanted = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  return wanted == flags || fcntl(Descriptor(socket_), F_SETFL, wanted) == 0;
}

ConnectStatus TcpConnection::StartConnect(const char* dottedAddress, uint16_t port) {
  connectError_ = 0;
  uint32_t hostOrder = 0;
  if (socket_ == kNoSocket || !ParseIpv4Address(dottedAddress, hostOrder)) {
    connectError_ = socket_ == kNoSocket ? EBADF : EINVAL;
    return ConnectStatus::Failed;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(hostOrder);
  if (connect(Descriptor(socket_), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) ==
      0) {
    return ConnectStatus::Connected;
  }
  // EINPROGRESS is the non-blocking connect's "would block"; an interrupted
  // connect also goes on in the background.
  const int error = errno;
  if (error == EINPROGRESS || error == EINTR || IsWouldBlock(error)) {
    return ConnectStatus::Pending;
  }
  connectError_ = error;
  return ConnectStatus::Failed;
}

ConnectStatus TcpConnection::PollConnect(uint32_t waitMs) {
  connectError_ = 0;
  if (socket_ == kNoSocket) {
    connectError_ = EBADF;
    return ConnectStatus::Failed;
  }
  pollfd entry{};
  entry.fd = Descriptor(socket_);
  entry.events = POLLOUT;
  const int ready = poll(&entry, 1, ToPollTimeout(waitMs));
  if (ready == 0 || (ready < 0 && errno == EINTR)) {
    return ConnectStatus::Pending;
  }
  if (ready < 0) {
    connectError_ = errno;
    return ConnectStatus::Failed;
  }
  int error = 0;
  socklen_t length = sizeof(error);
  if (getsockopt(Descriptor(socket_), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
    connectError_ = error != 0 ? error : errno;
    return ConnectStatus::Failed;
  }
  if ((entry.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 || (entry.revents & POLLOUT) == 0) {
    connectError_ = EIO;
    return ConnectStatus::Failed;
  }
  return ConnectStatus::Connected;
}

ConnectFailure TcpConnection::LastConnectFailure() const {
  switch (connectError_) {
    case 0:
      return ConnectFailure::None;
    case ECONNREFUSED:
      return ConnectFailure::Refused;
    case EHOSTUNREACH:
    case ENETUNREACH:
      return ConnectFailure::Unreachable;
    default:
      return ConnectFailure::Other;
  }
}

std::string TcpConnection::LastConnectFailureText() const {
  return connectError_ == 0 ? std::string() : std::string(std::strerror(connectError_));
}

SendStatus TcpConnection::Send(const void* data, size_t length, size_t& sent) {
  sent = 0;
  if (socket_ == kNoSocket) {
    return SendStatus::Failed;
  }
  for (;;) {
    // No SIGPIPE: a camera that closed its end gives an error, not a signal.
    const ssize_t result = send(Descriptor(socket_), data, length, MSG_NOSIGNAL);
    if (result >= 0) {
      sent = static_cast<size_t>(result);
      return SendStatus::Sent;
    }
    if (errno == EINTR) {
      continue;
    }
    return IsWouldBlock(errno) ? SendStatus::TimedOut : SendStatus::Failed;
  }
}

ReceiveStatus TcpConnection::Receive(uint8_t* buffer, size_t capacity, size_t& received) {
  received = 0;
  if (socket_ == kNoSocket || buffer == nullptr || capacity == 0) {
    return ReceiveStatus::Failed;
  }
  for (;;) {
    const ssize_t result = recv(Descriptor(socket_), buffer, capacity, 0);
    if (result > 0) {
      received = static_cast<size_t>(result);
      return ReceiveStatus::Received;
    }
    if (result == 0) {
      return ReceiveStatus::Closed;
    }
    if (errno == EINTR) {
      continue;
    }
    // With a receive time-out set on a blocking socket, the time-out shows as
    // "would block". ETIMEDOUT here means the connection itself died.
    return IsWouldBlock(errno) ? ReceiveStatus::TimedOut : ReceiveStatus::Failed;
  }
}

}  // namespace platform
