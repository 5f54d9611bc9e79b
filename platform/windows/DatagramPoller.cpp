#include "platform/DatagramPoller.h"

#include <winsock2.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <vector>

#include "platform/Clock.h"
#include "platform/Event.h"
#include "platform/Mutex.h"
#include "platform/windows/UdpSocketSystem.h"
#include "platform/windows/WinsockSession.h"

namespace platform {

namespace {

// A non-blocking UDP socket on a loopback port of its own; INVALID_SOCKET
// when the system refuses.
SOCKET OpenLoopbackSocket(sockaddr_in& bound) {
  const SOCKET socket = WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0,
                                   WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (socket == INVALID_SOCKET) {
    return INVALID_SOCKET;
  }
  bound = sockaddr_in{};
  bound.sin_family = AF_INET;
  bound.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof(bound);
  u_long nonBlocking = 1;
  if (bind(socket, reinterpret_cast<const sockaddr*>(&bound), sizeof(bound)) != 0 ||
      getsockname(socket, reinterpret_cast<sockaddr*>(&bound), &length) != 0 ||
      ioctlsocket(socket, FIONBIO, &nonBlocking) != 0) {
    closesocket(socket);
    return INVALID_SOCKET;
  }
  return socket;
}

}  // namespace

// The table of watched sockets, which Add and Remove change under the lock
// and each Wait copies into its poll array; and the pair of loopback sockets
// through which Wake ends a poll.
struct DatagramPoller::System {
  struct Watched {
    SOCKET socket = INVALID_SOCKET;
    uint64_t token = 0;
    const UdpSocket* owner = nullptr;
  };

  WinsockSession session;
  SOCKET wakeReceiver = INVALID_SOCKET;
  SOCKET wakeSender = INVALID_SOCKET;

  Mutex lock;
  std::vector<Watched> watched GUARDED_BY(lock);
  uint64_t version GUARDED_BY(lock) = 0;  // counts the changes of the table

  // The waiting thread's own: the poll array (the wake-up socket first) and
  // the tokens of its entries. Kept from Wait to Wait, so they only grow.
  std::vector<WSAPOLLFD> polled;
  std::vector<uint64_t> tokens;
  std::vector<const UdpSocket*> owners;
  std::vector<const UdpSocket*> reportedOwners;  // the socket of each report of a Wait
  uint64_t copiedVersion = 0;
  // Set by Wake: the wake-up ends the Wait. Without it the wake-up came
  // from an Add, and the Wait goes on over the new table.
  std::atomic<bool> wakeRequested{false};
  // Where the next report starts, so that a full report array does not
  // always leave out the same sockets.
  size_t nextStart = 0;

  ~System() {
    if (wakeSender != INVALID_SOCKET) closesocket(wakeSender);
    if (wakeReceiver != INVALID_SOCKET) closesocket(wakeReceiver);
  }

  bool OpenWakePair() {
    sockaddr_in receiverAddress{};
    sockaddr_in senderAddress{};
    wakeReceiver = OpenLoopbackSocket(receiverAddress);
    wakeSender = OpenLoopbackSocket(senderAddress);
    return wakeReceiver != INVALID_SOCKET && wakeSender != INVALID_SOCKET &&
           connect(wakeSender, reinterpret_cast<const sockaddr*>(&receiverAddress),
                   sizeof(receiverAddress)) == 0;
  }

  void DrainWakes() const {
    char datagram[16];
    while (recv(wakeReceiver, datagram, sizeof(datagram), 0) >= 0) {
    }
  }

  void SendWake() const {
    // A full queue (never reached) still leaves the wake-up socket readable.
    const char one = 1;
    send(wakeSender, &one, 1, 0);
  }

  // Stores the reports of the last poll over `sockets` sockets, at most
  // `capacity`; returns their number.
  size_t Report(Readiness* ready, size_t capacity, size_t sockets) {
    size_t stored = 0;
    const size_t start = sockets == 0 ? 0 : nextStart % sockets;
    for (size_t step = 0; step < sockets && stored < capacity; ++step) {
      const size_t index = (start + step) % sockets;
      const WSAPOLLFD& entry = polled[index + 1];
      if (entry.revents == 0) {
        continue;
      }
      Readiness& report = ready[stored];
      report.token = tokens[index];
      report.readable = (entry.revents & (POLLRDNORM | POLLERR)) != 0;
      report.hungUp = (entry.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
      reportedOwners[stored++] = owners[index];
      nextStart = index + 1;
    }
    // Winsock's poll does not report a shut-down socket as hung up.
    MarkShutDown(ready, stored);
    return stored;
  }

  // Copies the table into the poll array; returns the number of sockets.
  size_t CopyTable() {
    MutexLock guard(lock);
    polled.resize(watched.size() + 1);
    tokens.resize(watched.size());
    owners.resize(watched.size());
    reportedOwners.resize(watched.size());
    copiedVersion = version;
    polled[0] = WSAPOLLFD{wakeReceiver, POLLRDNORM, 0};
    for (size_t index = 0; index < watched.size(); ++index) {
      polled[index + 1] = WSAPOLLFD{watched[index].socket, POLLRDNORM, 0};
      tokens[index] = watched[index].token;
      owners[index] = watched[index].owner;
    }
    return watched.size();
  }

  // Marks hung up the reported sockets that were shut down. Under the lock,
  // so that none of them can be removed and closed meanwhile: while the
  // table is as it was copied, every copied socket still lives; else a
  // report of a socket removed since the copy stays as the poll gave it.
  void MarkShutDown(Readiness* reports, size_t count) {
    if (count == 0) {
      return;
    }
    MutexLock guard(lock);
    for (size_t index = 0; index < count; ++index) {
      const UdpSocket* owner = reportedOwners[index];
      const bool watchedStill =
          version == copiedVersion ||
          std::any_of(watched.begin(), watched.end(), [&](const Watched& entry) {
            return entry.owner == owner && entry.token == reports[index].token;
          });
      if (watchedStill && owner->system_->shutDown.load()) {
        reports[index].hungUp = true;
      }
    }
  }
};

DatagramPoller::DatagramPoller() = default;

DatagramPoller::~DatagramPoller() = default;

bool DatagramPoller::OpenSystem() {
  auto system = std::make_unique<System>();
  if (!system->session.Start() || !system->OpenWakePair()) {
    return false;
  }
  system_ = std::move(system);
  return true;
}

bool DatagramPoller::AddSystem(const UdpSocket& socket, uint64_t token) {
  const SOCKET handle = socket.system_->socket;
  MutexLock guard(system_->lock);
  auto& watched = system_->watched;
  const bool known = std::any_of(watched.begin(), watched.end(), [&](const System::Watched& entry) {
    return entry.socket == handle;
  });
  if (known) {
    return false;  // as epoll refuses a second entry of one socket
  }
  watched.push_back(System::Watched{handle, token, &socket});
  ++system_->version;
  // A Wait under way watches the new socket at once, as epoll would.
  system_->SendWake();
  return true;
}

void DatagramPoller::RemoveSystem(const UdpSocket& socket) {
  const SOCKET handle = socket.system_->socket;
  MutexLock guard(system_->lock);
  auto& watched = system_->watched;
  watched.erase(
      std::remove_if(watched.begin(), watched.end(),
                     [&](const System::Watched& entry) { return entry.socket == handle; }),
      watched.end());
  ++system_->version;
}

size_t DatagramPoller::WaitSystem(Readiness* ready, size_t capacity, uint32_t timeoutMs) {
  System& system = *system_;
  const bool forever = timeoutMs == kWaitForever || timeoutMs > INT_MAX;
  const uint64_t deadline = forever ? 0 : MonotonicMs() + timeoutMs;
  for (;;) {
    const size_t sockets = system.CopyTable();
    int timeout = -1;
    if (!forever) {
      const uint64_t now = MonotonicMs();
      timeout = now >= deadline ? 0 : static_cast<int>(deadline - now);
    }
    const int count = WSAPoll(system.polled.data(), static_cast<ULONG>(sockets + 1), timeout);
    if (count <= 0) {
      return 0;
    }
    if (system.polled[0].revents != 0) {
      system.DrainWakes();
      if (system.wakeRequested.exchange(false)) {
        return 0;
      }
      if (count == 1) {
        continue;  // woken by an Add: poll again with the new table
      }
    }
    const size_t stored = system.Report(ready, capacity, sockets);
    if (stored > 0) {
      return stored;
    }
  }
}

void DatagramPoller::WakeSystem() {
  system_->wakeRequested.store(true);
  system_->SendWake();
}

}  // namespace platform
