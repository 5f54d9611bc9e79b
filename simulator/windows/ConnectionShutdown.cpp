#include "simulator/ConnectionShutdown.h"

#include <winsock2.h>

#include "simulator/SocketCalls.h"

namespace simulator {

namespace {

// Socket handles are kernel handles: multiples of 4, and in a process of a
// few hundred handles well below this.
constexpr uintptr_t kHighestHandle = 0x10000;

}  // namespace

// Windows lists no process's sockets, so each handle value is asked in turn
// (a handle that is no socket answers WSAENOTSOCK at once).
void ShutDownConnectionBetween(const std::string& localAddress, int localPort,
                               const std::string& peerAddress, int peerPort) {
  for (uintptr_t value = 4; value < kHighestHandle; value += 4) {
    const auto candidate = static_cast<NetSocket::Handle>(value);
    if (IsConnectionBetween(candidate, localAddress, localPort, peerAddress, peerPort)) {
      shutdown(static_cast<SOCKET>(value), SD_BOTH);
      return;
    }
  }
}

}  // namespace simulator
