#include "platform/TcpConnection.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace platform {

namespace {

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

// The connection's descriptor.
struct TcpConnection::System {
  int descriptor = -1;
};

const TcpConnection::SystemErrors TcpConnection::kErrors = {
    EBADF, EINVAL, EINPROGRESS, EWOULDBLOCK, EINTR, ECONNREFUSED, EHOSTUNREACH, ENETUNREACH};

TcpConnection::TcpConnection() = default;

TcpConnection::~TcpConnection() { Close(); }

bool TcpConnection::Create() {
  Close();
  const int descriptor = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (descriptor < 0) {
    return false;
  }
  system_ = std::make_unique<System>();
  system_->descriptor = descriptor;
  return true;
}

void TcpConnection::ShutdownReceive() {
  if (system_) {
    shutdown(system_->descriptor, SHUT_RD);
  }
}

void TcpConnection::Close() {
  if (system_) {
    close(system_->descriptor);
    system_.reset();
  }
}

bool TcpConnection::SetReceiveBufferSize(int bytes) {
  return system_ &&
         setsockopt(system_->descriptor, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof(bytes)) == 0;
}

bool TcpConnection::SetReceiveTimeout(uint32_t milliseconds) {
  const timeval value = ToTimeval(milliseconds);
  return system_ &&
         setsockopt(system_->descriptor, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof(value)) == 0;
}

bool TcpConnection::SetSendTimeout(uint32_t milliseconds) {
  const timeval value = ToTimeval(milliseconds);
  return system_ &&
         setsockopt(system_->descriptor, SOL_SOCKET, SO_SNDTIMEO, &value, sizeof(value)) == 0;
}

bool TcpConnection::SetNonBlocking(bool nonBlocking) {
  const int flags = system_ ? fcntl(system_->descriptor, F_GETFL) : -1;
  if (flags < 0) {
    return false;
  }
  const int wanted = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  return wanted == flags || fcntl(system_->descriptor, F_SETFL, wanted) == 0;
}

std::intptr_t TcpConnection::NativeSocket() const {
  return static_cast<std::intptr_t>(system_->descriptor);
}

ConnectStatus TcpConnection::PollConnectSystem(uint32_t waitMs) {
  pollfd entry{};
  entry.fd = system_->descriptor;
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
  if (getsockopt(system_->descriptor, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
    connectError_ = error != 0 ? error : errno;
    return ConnectStatus::Failed;
  }
  if ((entry.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 || (entry.revents & POLLOUT) == 0) {
    connectError_ = EIO;
    return ConnectStatus::Failed;
  }
  return ConnectStatus::Connected;
}

std::string TcpConnection::ErrorText(int error) { return std::strerror(error); }

SendStatus TcpConnection::SendSystem(const void* data, size_t length, size_t& sent) {
  for (;;) {
    // No SIGPIPE: a camera that closed its end gives an error, not a signal.
    const ssize_t result = send(system_->descriptor, data, length, MSG_NOSIGNAL);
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

ReceiveStatus TcpConnection::ReceiveSystem(uint8_t* buffer, size_t capacity, size_t& received) {
  for (;;) {
    const ssize_t result = recv(system_->descriptor, buffer, capacity, 0);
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
