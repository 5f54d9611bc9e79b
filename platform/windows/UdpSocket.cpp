#include "platform/UdpSocket.h"

#include <winsock2.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "platform/SocketCalls.h"
#include "platform/windows/UdpSocketSystem.h"

// Not in every edition of the system's headers: the controls that stop
// Winsock from reporting an ICMP "port unreachable" (or "time exceeded")
// for an earlier send as an error of a later receive.
#ifndef SIO_UDP_CONNRESET
#define SIO_UDP_CONNRESET _WSAIOW(IOC_VENDOR, 12)
#endif
#ifndef SIO_UDP_NETRESET
#define SIO_UDP_NETRESET _WSAIOW(IOC_VENDOR, 15)
#endif

namespace platform {

namespace {

// No IPv4 datagram is longer; a buffer this long never truncates.
constexpr size_t kLongestDatagram = 65536;
// Reports of ICMP errors skipped at most in one receive, should the system
// deliver them despite the controls above.
constexpr int kMostSkippedErrors = 64;

int ToPollTimeout(uint32_t milliseconds) {
  if (milliseconds == 0) {
    return -1;  // as for SO_RCVTIMEO: no limit
  }
  return milliseconds > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(milliseconds);
}

void DisableErrorReport(SOCKET socket, DWORD control) {
  BOOL report = FALSE;
  DWORD returned = 0;
  WSAIoctl(socket, control, &report, sizeof(report), nullptr, 0, &returned, nullptr, nullptr);
}

// One recvfrom into `buffer`; the result as the caller sees it. As on
// Linux, a receive that would wait finds 0 bytes once the socket is shut
// down (`shutDownWait`), one that must not wait finds nothing.
UdpSocket::ReceiveResult ReceiveDirect(SOCKET socket, uint8_t* buffer, size_t capacity,
                                       Ipv4Endpoint& sender, bool shutDownWait) {
  UdpSocket::ReceiveResult result;
  const int portion =
      capacity > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(capacity);
  for (int skipped = 0; skipped < kMostSkippedErrors; ++skipped) {
    sockaddr_in address{};
    int addressLength = sizeof(address);
    const int received = recvfrom(socket, reinterpret_cast<char*>(buffer), portion, 0,
                                  reinterpret_cast<sockaddr*>(&address), &addressLength);
    if (received >= 0) {
      sender = FromSocketAddress(address);
      result.status = ReceiveStatus::Received;
      result.length = static_cast<size_t>(received);
      return result;
    }
    switch (WSAGetLastError()) {
      case WSAECONNRESET:
      case WSAENETRESET:
        // An ICMP error about an earlier send, not a datagram: the socket
        // works on.
        continue;
      case WSAEMSGSIZE:
        // Consumed; Winsock does not tell the real length. Only a buffer
        // shorter than the longest datagram gets here (see ReceiveOne).
        sender = FromSocketAddress(address);
        result.status = ReceiveStatus::Truncated;
        result.length = capacity + 1;
        return result;
      case WSAEWOULDBLOCK:
      case WSAEINTR:
      case WSAETIMEDOUT:
      case WSAESHUTDOWN:
        result.status = shutDownWait ? ReceiveStatus::Received : ReceiveStatus::TimedOut;
        return result;
      default:
        result.status = ReceiveStatus::Failed;
        return result;
    }
  }
  result.status = ReceiveStatus::TimedOut;
  return result;
}

// A receive into a buffer shorter than the longest datagram: read into a
// scratch buffer that holds any, so the real length is known, and copy the
// head. Kept apart so that only this path has the scratch on its stack.
__attribute__((noinline)) UdpSocket::ReceiveResult ReceiveThroughScratch(
    SOCKET socket, uint8_t* buffer, size_t capacity, Ipv4Endpoint& sender, bool shutDownWait) {
  uint8_t scratch[kLongestDatagram];
  UdpSocket::ReceiveResult result =
      ReceiveDirect(socket, scratch, sizeof(scratch), sender, shutDownWait);
  if (result.status != ReceiveStatus::Received) {
    return result;
  }
  if (buffer != nullptr) {
    std::memcpy(buffer, scratch, std::min(result.length, capacity));
  }
  if (result.length > capacity) {
    result.status = ReceiveStatus::Truncated;
  }
  return result;
}

// Waits up to `timeoutMs` (0: no limit) until `socket` is ready for `events`.
bool WaitUntilReady(SOCKET socket, short events, uint32_t timeoutMs) {
  WSAPOLLFD entry{};
  entry.fd = socket;
  entry.events = events;
  return WSAPoll(&entry, 1, ToPollTimeout(timeoutMs)) > 0;
}

// One receive that does not wait itself, into a buffer of any length.
// `shutDownWait`: a waiting receive on a socket that was shut down.
UdpSocket::ReceiveResult ReceiveOne(SOCKET socket, uint8_t* buffer, size_t capacity,
                                    Ipv4Endpoint& sender, bool shutDownWait) {
  if (capacity >= kLongestDatagram) {
    return ReceiveDirect(socket, buffer, capacity, sender, shutDownWait);
  }
  return ReceiveThroughScratch(socket, buffer, capacity, sender, shutDownWait);
}

}  // namespace

UdpSocket::UdpSocket() = default;

UdpSocket::~UdpSocket() { Close(); }

bool UdpSocket::Create() {
  Close();
  auto system = std::make_unique<System>();
  if (!system->session.Start()) {
    return false;
  }
  system->socket = WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0,
                              WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (system->socket == INVALID_SOCKET) {
    return false;
  }
  // Always non-blocking: the receives and sends that wait, wait in a poll
  // (Winsock has no per-call "don't wait" flag).
  u_long nonBlocking = 1;
  if (ioctlsocket(system->socket, FIONBIO, &nonBlocking) != 0) {
    return false;
  }
  // A camera's closed port must not fail the next receive of a stream.
  DisableErrorReport(system->socket, SIO_UDP_CONNRESET);
  DisableErrorReport(system->socket, SIO_UDP_NETRESET);
  system_ = std::move(system);
  return true;
}

bool UdpSocket::SetBufferSize(bool receive, int bytes) {
  return setsockopt(system_->socket, SOL_SOCKET, receive ? SO_RCVBUF : SO_SNDBUF,
                    reinterpret_cast<const char*>(&bytes), sizeof(bytes)) == 0;
}

bool UdpSocket::SetTimeout(bool receive, uint32_t milliseconds) {
  const DWORD value = milliseconds;
  if (setsockopt(system_->socket, SOL_SOCKET, receive ? SO_RCVTIMEO : SO_SNDTIMEO,
                 reinterpret_cast<const char*>(&value), sizeof(value)) != 0) {
    return false;
  }
  (receive ? system_->receiveTimeoutMs : system_->sendTimeoutMs).store(milliseconds);
  return true;
}

std::intptr_t UdpSocket::NativeSocket() const {
  return static_cast<std::intptr_t>(system_->socket);
}

UdpSocket::ReceiveResult UdpSocket::ReceiveSystem(uint8_t* buffer, size_t capacity,
                                                  Ipv4Endpoint& sender, bool wait) const {
  // A wait that ends without a datagram (time-out, or a Shutdown's wake
  // datagram already taken) reads as the receive below finds it.
  if (wait && !system_->shutDown.load()) {
    WaitUntilReady(system_->socket, POLLRDNORM, system_->receiveTimeoutMs.load());
  }
  const bool shutDownWait = wait && system_->shutDown.load(std::memory_order_relaxed);
  return ReceiveOne(system_->socket, buffer, capacity, sender, shutDownWait);
}

UdpSocket::BatchResult UdpSocket::ReceiveBatchSystem(DatagramSlot* slots, size_t count) const {
  BatchResult batch;
  // Winsock has no batch receive: one non-blocking recvfrom per slot, until
  // the queue is empty.
  while (batch.datagrams < count) {
    DatagramSlot& slot = slots[batch.datagrams];
    const ReceiveResult result =
        ReceiveOne(system_->socket, slot.buffer, slot.capacity, slot.sender, false);
    if (result.status == ReceiveStatus::TimedOut) {
      break;
    }
    if (result.status == ReceiveStatus::Failed) {
      batch.failed = batch.datagrams == 0;
      break;
    }
    slot.result = result;
    ++batch.datagrams;
  }
  return batch;
}

bool UdpSocket::SendSystem(const uint8_t* data, size_t length, const Ipv4Endpoint& target,
                           bool wait) const {
  if (length > static_cast<size_t>(INT_MAX)) {
    return false;
  }
  sockaddr_in address;
  ToSocketAddress(target, address);
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int sent =
        sendto(system_->socket, reinterpret_cast<const char*>(data), static_cast<int>(length), 0,
               reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    if (sent >= 0) {
      return static_cast<size_t>(sent) == length;
    }
    // A full send buffer: fails at once, or waits once for room.
    if (WSAGetLastError() != WSAEWOULDBLOCK || !wait ||
        !WaitUntilReady(system_->socket, POLLWRNORM, system_->sendTimeoutMs.load())) {
      return false;
    }
  }
  return false;
}

void UdpSocket::Shutdown() const {
  if (!system_) {
    return;
  }
  // Winsock's shutdown wakes neither a receive that waits nor a poll, and
  // a poll does not report the socket hung up afterwards. So: the flag
  // first (the poller reports hung up, empty receives read 0 bytes), then an
  // empty datagram to the socket itself to end the waits, then the
  // system's shutdown, which stops later datagrams.
  system_->shutDown.store(true);
  Ipv4Endpoint self;
  if (GetLocalEndpoint(self) && self.port != 0) {
    if (self.address == 0) {
      self.address = INADDR_LOOPBACK;
    }
    sockaddr_in address;
    ToSocketAddress(self, address);
    const char nothing = 0;
    sendto(system_->socket, &nothing, 0, 0, reinterpret_cast<const sockaddr*>(&address),
           sizeof(address));
  }
  shutdown(system_->socket, SD_BOTH);
}

void UdpSocket::Close() { system_.reset(); }

}  // namespace platform
