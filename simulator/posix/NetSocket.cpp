/*
 * Implements NetSocket and WaitForSockets with the POSIX socket calls. Udp and Tcp make a socket,
 * and the other methods act on its handle. Failures come back as false, a negative count or a
 * socket that is not open, with the reason in errno, so LastError must be asked before another
 * system call changes it. ConnectedWithin, which completes a Connect, waits through
 * WaitForSockets.
 */
#include "simulator/NetSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "simulator/SocketCalls.h"

namespace simulator {

namespace {

int Fd(NetSocket::Handle handle) { return static_cast<int>(handle); }

// SOCK_CLOEXEC keeps the socket out of programs this process starts with exec; Accept asks for the
// same.
NetSocket Open(int type) { return NetSocket(socket(AF_INET, type | SOCK_CLOEXEC, 0)); }

}  // namespace

NetSocket NetSocket::Udp() { return Open(SOCK_DGRAM); }
NetSocket NetSocket::Tcp() { return Open(SOCK_STREAM); }

void NetSocket::Close() {
  if (handle_ >= 0) close(Fd(handle_));
  // Forgetting the handle keeps a second Close from closing a number the system has since given to
  // something else.
  handle_ = kNone;
}

bool NetSocket::Bind(const std::string& address, uint16_t port) {
  sockaddr_in local{};
  if (!MakeAddress(address, port, local)) {
    // No system call has failed here, so errno is set by hand for LastError to report.
    errno = EINVAL;
    return false;
  }
  return bind(Fd(handle_), reinterpret_cast<const sockaddr*>(&local), sizeof(local)) == 0;
}

bool NetSocket::Listen(int backlog) { return listen(Fd(handle_), backlog) == 0; }

bool NetSocket::SetNonBlocking() {
  const int flags = fcntl(Fd(handle_), F_GETFL);
  // The old flags are read first and kept, since F_SETFL replaces them all.
  return flags >= 0 && fcntl(Fd(handle_), F_SETFL, flags | O_NONBLOCK) == 0;
}

bool NetSocket::SetReuseAddress() {
  const int on = 1;
  return setsockopt(Fd(handle_), SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) == 0;
}

bool NetSocket::SetReceiveBuffer(int bytes) {
  return setsockopt(Fd(handle_), SOL_SOCKET, SO_RCVBUF, &bytes, sizeof(bytes)) == 0;
}

bool NetSocket::SetReceiveTimeout(int milliseconds) {
  // 2500 ms becomes 2 s and 500000 microseconds. A limit of 0 means to wait without end.
  timeval limit = {milliseconds / 1000, (milliseconds % 1000) * 1000};
  return setsockopt(Fd(handle_), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit)) == 0;
}

bool NetSocket::Connect(const std::string& address, uint16_t port) {
  sockaddr_in peer{};
  if (!MakeAddress(address, port, peer)) {
    errno = EINVAL;
    return false;
  }
  // A non-blocking connect normally returns before the peer has answered, with EINPROGRESS. That
  // counts as success here, and ConnectedWithin tells how the attempt ended.
  return connect(Fd(handle_), reinterpret_cast<const sockaddr*>(&peer), sizeof(peer)) == 0 ||
         errno == EINPROGRESS;
}

bool NetSocket::ConnectedWithin(int milliseconds) {
  SocketWatch watch{handle_, true, false};
  int error = 0;
  socklen_t length = sizeof(error);
  // A socket turns writable when the attempt ends, whether it succeeded or not, so SO_ERROR has to
  // tell which. A timeout gives false as well.
  return WaitForSockets(&watch, 1, milliseconds) == 1 &&
         getsockopt(Fd(handle_), SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

void NetSocket::ShutDown() { shutdown(Fd(handle_), SHUT_RDWR); }

NetSocket NetSocket::Accept(std::string& peerAddress) {
  sockaddr_in peer{};
  socklen_t length = sizeof(peer);
  // On Linux the new socket does not take over the listening one's non-blocking mode.
  NetSocket accepted(
      accept4(Fd(handle_), reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC));
  if (accepted.IsOpen()) peerAddress = DottedText(peer);
  return accepted;
}

long NetSocket::Send(const void* data, std::size_t length) {
  // MSG_NOSIGNAL makes a vanished peer an EPIPE error instead of a SIGPIPE. The count sent may be
  // less than `length`, and the caller must then go on from there.
  return send(Fd(handle_), data, length, MSG_NOSIGNAL);
}

long NetSocket::Receive(void* buffer, std::size_t capacity) {
  // On a TCP socket 0 means that the peer has finished sending; on UDP it is an empty datagram.
  return recv(Fd(handle_), buffer, capacity, 0);
}

bool NetSocket::SendTo(const void* data, std::size_t length, const std::string& address,
                       uint16_t port) const {
  sockaddr_in target{};
  MakeAddress(address, port, target);
  const ssize_t sent = sendto(Fd(handle_), data, length, 0,
                              reinterpret_cast<const sockaddr*>(&target), sizeof(target));
  return sent == static_cast<ssize_t>(length);
}

long NetSocket::ReceiveFrom(void* buffer, std::size_t capacity, std::string& sourceAddress,
                            uint16_t& sourcePort) {
  sockaddr_in source{};
  socklen_t length = sizeof(source);
  // MSG_DONTWAIT keeps this one call from waiting even on a blocking socket. With nothing there it
  // gives -1, an error WouldBlock recognises, and the source is left as it was.
  const ssize_t received = recvfrom(Fd(handle_), buffer, capacity, MSG_DONTWAIT,
                                    reinterpret_cast<sockaddr*>(&source), &length);
  if (received >= 0) {
    sourceAddress = DottedText(source);
    sourcePort = ntohs(source.sin_port);
  }
  return received;
}

int NetSocket::LastError() { return errno; }
std::string NetSocket::ErrorText(int error) { return std::strerror(error); }
// POSIX allows the two codes to differ, so both are tested.
bool NetSocket::WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }
bool NetSocket::Interrupted(int error) { return error == EINTR; }
bool NetSocket::PermissionDenied(int error) { return error == EACCES; }

int WaitForSockets(SocketWatch* watches, std::size_t count, int milliseconds) {
  constexpr std::size_t kMostWatches = 4;
  pollfd entries[kMostWatches];
  // The entries lie in a fixed array, so a larger count is refused before anything is written to
  // it.
  if (count > kMostWatches) {
    errno = EINVAL;
    return -1;
  }
  for (std::size_t i = 0; i < count; ++i) {
    entries[i] = {Fd(watches[i].handle),
                  static_cast<short>(watches[i].forWriting ? POLLOUT : POLLIN), 0};
  }
  for (;;) {
    const int ready = poll(entries, count, milliseconds);
    // A signal does not end the wait; poll starts again with the full timeout.
    if (ready < 0 && errno == EINTR) continue;
    // poll also reports errors and hang-ups unasked, so `ready` means that a call will not wait,
    // not that it will succeed. After a timeout or a failure every `ready` is false.
    for (std::size_t i = 0; i < count; ++i) watches[i].ready = ready > 0 && entries[i].revents != 0;
    return ready;
  }
}

}  // namespace simulator
