/*
 * Implements NetSocket and WaitForSockets with Winsock, and evens out where it differs from BSD
 * sockets. Both kinds of socket are made through Open, which starts Winsock first. Errors are kept
 * in Winsock's own last-error value instead of errno, so LastError must be asked before another
 * call changes it, and its numbers are to be judged with WouldBlock, Interrupted and
 * PermissionDenied. ConnectedWithin and ReceiveFrom both rely on WaitForSockets.
 */
#include "simulator/NetSocket.h"

#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <mutex>

#include "simulator/SocketCalls.h"

namespace simulator {

namespace {

// Winsock's control of ICMP "port unreachable" reports on UDP sockets (the
// compiler's headers do not all name it).
constexpr DWORD kUdpConnectionReset = IOC_IN | IOC_VENDOR | 12;

// SOCKET is an unsigned type, so handles are converted in this one place on their way into
// Winsock.
SOCKET AsSocket(NetSocket::Handle handle) { return static_cast<SOCKET>(handle); }

// Winsock is started once, on the first socket, and stays for the process.
void StartWinsock() {
  // call_once also makes a second thread wait until the first has finished WSAStartup, so no
  // socket is asked for too early.
  static std::once_flag started;
  std::call_once(started, [] {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  });
}

NetSocket Open(int type, int protocol) {
  StartWinsock();
  // The last flag keeps programs this process starts from inheriting the socket, as SOCK_CLOEXEC
  // does on POSIX.
  const SOCKET made = WSASocketW(AF_INET, type, protocol, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  // INVALID_SOCKET is turned into kNone, the value the rest of the class tests for.
  return NetSocket(made == INVALID_SOCKET ? NetSocket::kNone
                                          : static_cast<NetSocket::Handle>(made));
}

}  // namespace

NetSocket NetSocket::Udp() {
  NetSocket made = Open(SOCK_DGRAM, IPPROTO_UDP);
  if (made.IsOpen()) {
    // A datagram that found no one at a port makes the next receive fail
    // with WSAECONNRESET unless told otherwise; BSD sockets just go on.
    BOOL report = FALSE;
    DWORD returned = 0;
    // FALSE switches the reports off. The result is not looked at, since the socket can be used
    // either way.
    WSAIoctl(AsSocket(made.handle_), kUdpConnectionReset, &report, sizeof(report), nullptr, 0,
             &returned, nullptr, nullptr);
  }
  return made;
}

NetSocket NetSocket::Tcp() { return Open(SOCK_STREAM, IPPROTO_TCP); }

void NetSocket::Close() {
  if (handle_ != kNone) closesocket(AsSocket(handle_));
  // Windows reuses handle values, so a closed one must not be kept and closed again.
  handle_ = kNone;
}

bool NetSocket::Bind(const std::string& address, uint16_t port) {
  sockaddr_in local{};
  if (!MakeAddress(address, port, local)) {
    // No Winsock call has failed with this code, so it is set by hand for LastError to report.
    WSASetLastError(WSAEINVAL);
    return false;
  }
  return bind(AsSocket(handle_), reinterpret_cast<const sockaddr*>(&local), sizeof(local)) == 0;
}

bool NetSocket::Listen(int backlog) { return listen(AsSocket(handle_), backlog) == 0; }

bool NetSocket::SetNonBlocking() {
  // FIONBIO takes any value but 0 as "on"; Accept passes 0 to switch the mode off.
  u_long on = 1;
  return ioctlsocket(AsSocket(handle_), FIONBIO, &on) == 0;
}

// Winsock's SO_REUSEADDR lets a second socket take a port in use, which BSD
// sockets never allow; SO_EXCLUSIVEADDRUSE is the safe form there, and a
// port whose last connections wait in TIME_WAIT can be bound anyway.
bool NetSocket::SetReuseAddress() {
  const BOOL on = TRUE;
  return setsockopt(AsSocket(handle_), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                    reinterpret_cast<const char*>(&on), sizeof(on)) == 0;
}

bool NetSocket::SetReceiveBuffer(int bytes) {
  return setsockopt(AsSocket(handle_), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&bytes),
                    sizeof(bytes)) == 0;
}

bool NetSocket::SetReceiveTimeout(int milliseconds) {
  // Winsock takes this limit as a DWORD of milliseconds, not as a timeval; 0 means to wait without
  // end.
  const DWORD limit = static_cast<DWORD>(milliseconds);
  return setsockopt(AsSocket(handle_), SOL_SOCKET, SO_RCVTIMEO,
                    reinterpret_cast<const char*>(&limit), sizeof(limit)) == 0;
}

bool NetSocket::Connect(const std::string& address, uint16_t port) {
  sockaddr_in peer{};
  if (!MakeAddress(address, port, peer)) {
    WSASetLastError(WSAEINVAL);
    return false;
  }
  // Winsock reports a non-blocking connect under way as WSAEWOULDBLOCK, where POSIX has
  // EINPROGRESS. It counts as success, and ConnectedWithin tells how the attempt ended.
  return connect(AsSocket(handle_), reinterpret_cast<const sockaddr*>(&peer), sizeof(peer)) == 0 ||
         WSAGetLastError() == WSAEWOULDBLOCK;
}

bool NetSocket::ConnectedWithin(int milliseconds) {
  SocketWatch watch{handle_, true, false};
  int error = 0;
  int length = sizeof(error);
  // False covers a timeout, a failed wait and a refused connection alike. SO_ERROR is read because
  // being ready does not by itself mean being connected.
  return WaitForSockets(&watch, 1, milliseconds) == 1 &&
         getsockopt(AsSocket(handle_), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error),
                    &length) == 0 &&
         error == 0;
}

void NetSocket::ShutDown() { shutdown(AsSocket(handle_), SD_BOTH); }

NetSocket NetSocket::Accept(std::string& peerAddress) {
  sockaddr_in peer{};
  int length = sizeof(peer);
  const SOCKET accepted = accept(AsSocket(handle_), reinterpret_cast<sockaddr*>(&peer), &length);
  // On failure `peerAddress` is left alone and the caller gets a socket that is not open.
  if (accepted == INVALID_SOCKET) {
    return NetSocket();
  }
  // The listening socket's mode is inherited: a connection starts blocking.
  u_long off = 0;
  ioctlsocket(accepted, FIONBIO, &off);
  peerAddress = DottedText(peer);
  return NetSocket(static_cast<Handle>(accepted));
}

long NetSocket::Send(const void* data, std::size_t length) {
  // Winsock takes the length as an int, so a larger size_t has to be cut before the cast. Of 3
  // GiB, at most 1 GiB (0x40000000) goes out in one call; the count returned tells the caller
  // where to go on.
  const int piece = static_cast<int>(length > 0x40000000 ? 0x40000000 : length);
  return send(AsSocket(handle_), static_cast<const char*>(data), piece, 0);
}

long NetSocket::Receive(void* buffer, std::size_t capacity) {
  // Cut for the same reason as in Send. A stream read may always return less than was asked for,
  // so callers notice no difference.
  const int piece = static_cast<int>(capacity > 0x40000000 ? 0x40000000 : capacity);
  return recv(AsSocket(handle_), static_cast<char*>(buffer), piece, 0);
}

bool NetSocket::SendTo(const void* data, std::size_t length, const std::string& address,
                       uint16_t port) const {
  sockaddr_in target{};
  MakeAddress(address, port, target);
  const int sent =
      sendto(AsSocket(handle_), static_cast<const char*>(data), static_cast<int>(length), 0,
             reinterpret_cast<const sockaddr*>(&target), sizeof(target));
  // A datagram goes out whole or not at all, and an error (-1) does not match the length either.
  return sent == static_cast<int>(length);
}

long NetSocket::ReceiveFrom(void* buffer, std::size_t capacity, std::string& sourceAddress,
                            uint16_t& sourcePort) {
  // Winsock has no per-call non-blocking flag: ask first whether one waits.
  SocketWatch watch{handle_, false, false};
  // A timeout of 0 only looks and returns at once. A failed wait is treated like an empty queue.
  if (WaitForSockets(&watch, 1, 0) != 1) {
    // Callers then see the same outcome as from a non-blocking receive, and WouldBlock recognises
    // it.
    WSASetLastError(WSAEWOULDBLOCK);
    return -1;
  }
  sockaddr_in source{};
  int length = sizeof(source);
  const int received =
      recvfrom(AsSocket(handle_), static_cast<char*>(buffer), static_cast<int>(capacity), 0,
               reinterpret_cast<sockaddr*>(&source), &length);
  // An empty datagram (0) has a sender too; only on an error do the source address and port stay
  // unchanged.
  if (received >= 0) {
    sourceAddress = DottedText(source);
    sourcePort = ntohs(source.sin_port);
  }
  return received;
}

int NetSocket::LastError() { return WSAGetLastError(); }

std::string NetSocket::ErrorText(int error) {
  char text[256] = {};
  const DWORD length =
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     static_cast<DWORD>(error), 0, text, sizeof(text), nullptr);
  std::string message(text, length);
  // System messages end in a line break, which would split the line the text is put into.
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
    message.pop_back();
  }
  // For a code the system has no text for, the length is 0 and the number is given instead.
  return message.empty() ? "Winsock error " + std::to_string(error) : message;
}

bool NetSocket::WouldBlock(int error) { return error == WSAEWOULDBLOCK; }
bool NetSocket::Interrupted(int error) { return error == WSAEINTR; }
bool NetSocket::PermissionDenied(int error) { return error == WSAEACCES; }

int WaitForSockets(SocketWatch* watches, std::size_t count, int milliseconds) {
  constexpr std::size_t kMostWatches = 4;
  WSAPOLLFD entries[kMostWatches] = {};
  // The entries lie in a fixed array, so a larger count is refused before it is filled.
  if (count > kMostWatches) {
    WSASetLastError(WSAEINVAL);
    return -1;
  }
  for (std::size_t i = 0; i < count; ++i) {
    entries[i].fd = AsSocket(watches[i].handle);
    // One watch asks for one direction, reading or writing, never both.
    entries[i].events = watches[i].forWriting ? POLLWRNORM : POLLRDNORM;
  }
  const int ready = WSAPoll(entries, static_cast<ULONG>(count), milliseconds);
  // WSAPoll also reports errors and hang-ups unasked, so `ready` means that there is something to
  // find out, not that the next call will succeed. After a timeout (0) or a failure (negative)
  // every `ready` is false.
  for (std::size_t i = 0; i < count; ++i) watches[i].ready = ready > 0 && entries[i].revents != 0;
  return ready;
}

}  // namespace simulator
