#include "simulator/ConnectionShutdown.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace simulator {

namespace {

// Socket handles are kernel handles: multiples of 4, and in a process of a
// few hundred handles well below this.
constexpr uintptr_t kHighestHandle = 0x10000;

bool SameEndpoint(const sockaddr_in& address, const std::string& host, int port) {
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
  return host == text && port == ntohs(address.sin_port);
}

}  // namespace

// Windows lists no process's sockets, so each handle value is asked in turn
// (a handle that is no socket answers WSAENOTSOCK at once).
void ShutDownConnectionBetween(const std::string& localAddress, int localPort,
                               const std::string& peerAddress, int peerPort) {
  for (uintptr_t value = 4; value < kHighestHandle; value += 4) {
    const SOCKET candidate = static_cast<SOCKET>(value);
    sockaddr_in local{};
    sockaddr_in peer{};
    int localLength = sizeof local;
    int peerLength = sizeof peer;
    if (getsockname(candidate, reinterpret_cast<sockaddr*>(&local), &localLength) == 0 &&
        local.sin_family == AF_INET && SameEndpoint(local, localAddress, localPort) &&
        getpeername(candidate, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0 &&
        SameEndpoint(peer, peerAddress, peerPort)) {
      shutdown(candidate, SD_BOTH);
      return;
    }
  }
}

}  // namespace simulator
