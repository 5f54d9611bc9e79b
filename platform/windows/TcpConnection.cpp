#include "platform/TcpConnection.h"

#include <winsock2.h>

#include <atomic>
#include <climits>
#include <memory>

#include "platform/SocketCalls.h"
#include "platform/windows/SystemError.h"
#include "platform/windows/WinsockSession.h"

namespace platform {

namespace {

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

}  // namespace

// The connection's socket and, since Winsock cannot end a blocking receive
// from another thread, a wake socket: a receive waits on both together.
struct TcpConnection::System {
  WinsockSession session;
  SOCKET socket = INVALID_SOCKET;
  SOCKET wake = INVALID_SOCKET;  // a loopback UDP socket that ShutdownReceive sends to
  std::atomic<bool> receiveShut{false};
  uint32_t receiveTimeoutMs = 0;  // 0: no limit, as for SO_RCVTIMEO
  bool nonBlocking = false;

  ~System() {
    if (socket != INVALID_SOCKET) closesocket(socket);
    if (wake != INVALID_SOCKET) closesocket(wake);
  }

  bool OpenWakeSocket() {
    wake = NewSocket(SOCK_DGRAM, IPPROTO_UDP);
    if (wake == INVALID_SOCKET) {
      return false;
    }
    // Bound to a loopback port of its own and connected to itself, so that
    // ShutdownReceive only has to send it a byte.
    const auto handle = static_cast<std::intptr_t>(wake);
    Ipv4Endpoint self;
    sockaddr_in address;
    if (!BindSocket(handle, Ipv4Endpoint{INADDR_LOOPBACK, 0}) || !GetSocketName(handle, self)) {
      return false;
    }
    ToSocketAddress(self, address);
    return connect(wake, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
           SetNonBlockingMode(wake, true);
  }

  int ReceiveWaitMs() const {
    if (nonBlocking || receiveShut.load()) {
      return 0;
    }
    return receiveTimeoutMs == 0 ? -1 : ToPollTimeout(receiveTimeoutMs);
  }
};

const TcpConnection::SystemErrors TcpConnection::kErrors = {
    WSAENOTSOCK, WSAEINVAL,       WSAEINPROGRESS,  WSAEWOULDBLOCK,
    WSAEINTR,    WSAECONNREFUSED, WSAEHOSTUNREACH, WSAENETUNREACH};

TcpConnection::TcpConnection() = default;

TcpConnection::~TcpConnection() { Close(); }

bool TcpConnection::Create() {
  Close();
  auto system = std::make_unique<System>();
  if (!system->session.Start()) {
    return false;
  }
  system->socket = NewSocket(SOCK_STREAM, IPPROTO_TCP);
  if (system->socket == INVALID_SOCKET || !system->OpenWakeSocket()) {
    return false;
  }
  system_ = std::move(system);
  return true;
}

void TcpConnection::ShutdownReceive() {
  // Winsock neither ends a receive that waits in another thread on
  // shutdown(SD_RECEIVE), nor wakes a poll there; and it resets a connection
  // that receives data after it. So the connection itself is left as it is:
  // the flag makes every later receive return at once, and the byte on the
  // wake socket ends the one that waits now.
  if (!system_) {
    return;
  }
  system_->receiveShut.store(true);
  const char wake = 1;
  send(system_->wake, &wake, 1, 0);
}

void TcpConnection::Close() { system_.reset(); }

bool TcpConnection::SetReceiveBufferSize(int bytes) {
  return system_ && setsockopt(system_->socket, SOL_SOCKET, SO_RCVBUF,
                               reinterpret_cast<const char*>(&bytes), sizeof(bytes)) == 0;
}

bool TcpConnection::SetReceiveTimeout(uint32_t milliseconds) {
  // Receives wait with a poll bounded by this time; the option is set too,
  // for the system's own view of the socket.
  const DWORD value = milliseconds;
  if (!system_ || setsockopt(system_->socket, SOL_SOCKET, SO_RCVTIMEO,
                             reinterpret_cast<const char*>(&value), sizeof(value)) != 0) {
    return false;
  }
  system_->receiveTimeoutMs = milliseconds;
  return true;
}

bool TcpConnection::SetSendTimeout(uint32_t milliseconds) {
  const DWORD value = milliseconds;
  return system_ && setsockopt(system_->socket, SOL_SOCKET, SO_SNDTIMEO,
                               reinterpret_cast<const char*>(&value), sizeof(value)) == 0;
}

bool TcpConnection::SetNonBlocking(bool nonBlocking) {
  if (!system_ || !SetNonBlockingMode(system_->socket, nonBlocking)) {
    return false;
  }
  system_->nonBlocking = nonBlocking;
  return true;
}

std::intptr_t TcpConnection::NativeSocket() const {
  return static_cast<std::intptr_t>(system_->socket);
}

ConnectStatus TcpConnection::PollConnectSystem(uint32_t waitMs) {
  WSAPOLLFD entry{};
  entry.fd = system_->socket;
  entry.events = POLLWRNORM;
  const int ready = WSAPoll(&entry, 1, ToPollTimeout(waitMs));
  if (ready < 0) {
    connectError_ = WSAGetLastError();
    return ConnectStatus::Failed;
  }
  int error = 0;
  int length = sizeof(error);
  if (getsockopt(system_->socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) !=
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

std::string TcpConnection::ErrorText(int error) {
  return windows::SystemErrorText(static_cast<unsigned long>(error));
}

SendStatus TcpConnection::SendSystem(const void* data, size_t length, size_t& sent) {
  // Winsock sends an int's worth at most; the rest is a short send.
  const int portion = length > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(length);
  const int result = send(system_->socket, static_cast<const char*>(data), portion, 0);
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

ReceiveStatus TcpConnection::ReceiveSystem(uint8_t* buffer, size_t capacity, size_t& received) {
  // The wait is a poll on the connection and on the wake socket, so that
  // ShutdownReceive ends it from another thread; recv itself then never waits.
  WSAPOLLFD entries[2]{};
  entries[0].fd = system_->socket;
  entries[0].events = POLLRDNORM;
  entries[1].fd = system_->wake;
  entries[1].events = POLLRDNORM;
  const int ready = WSAPoll(entries, 2, system_->ReceiveWaitMs());
  if (ready < 0) {
    return ReceiveStatus::Failed;
  }
  if (entries[0].revents == 0) {
    // Nothing to read: shut down (Closed once nothing is left), or the time-out.
    return system_->receiveShut.load() ? ReceiveStatus::Closed : ReceiveStatus::TimedOut;
  }
  const int portion =
      capacity > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(capacity);
  const int result = recv(system_->socket, reinterpret_cast<char*>(buffer), portion, 0);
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
