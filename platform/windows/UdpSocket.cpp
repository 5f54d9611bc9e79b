#include "platform/UdpSocket.h"

#include <winsock2.h>

#include <algorithm>
#include <climits>
#include <cstring>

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

SOCKET Handle(std::intptr_t socket) { return static_cast<SOCKET>(socket); }

sockaddr_in ToSocketAddress(const Ipv4Endpoint& endpoint) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(endpoint.address);
  address.sin_port = htons(endpoint.port);
  return address;
}

Ipv4Endpoint FromSocketAddress(const sockaddr_in& address) {
  Ipv4Endpoint endpoint;
  if (address.sin_family == AF_INET) {
    endpoint.address = ntohl(address.sin_addr.s_addr);
    endpoint.port = ntohs(address.sin_port);
  }
  return endpoint;
}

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

}  // namespace

UdpSocket::~UdpSocket() { Close(); }

bool UdpSocket::Create() {
  Close();
  if (!session_.Start()) {
    return false;
  }
  const SOCKET socket = WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0,
                                   WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (socket == INVALID_SOCKET) {
    session_.End();
    return false;
  }
  descriptor_ = static_cast<std::intptr_t>(socket);
  // Always non-blocking: the receives and sends that wait, wait in a poll
  // (Winsock has no per-call "don't wait" flag).
  u_long nonBlocking = 1;
  if (ioctlsocket(socket, FIONBIO, &nonBlocking) != 0) {
    Close();
    return false;
  }
  // A camera's closed port must not fail the next receive of a stream.
  DisableErrorReport(socket, SIO_UDP_CONNRESET);
  DisableErrorReport(socket, SIO_UDP_NETRESET);
  return true;
}

bool UdpSocket::SetIntOption(int level, int name, int value) {
  return setsockopt(Handle(descriptor_), level, name, reinterpret_cast<const char*>(&value),
                    sizeof(value)) == 0;
}

bool UdpSocket::SetTimeOption(int name, uint32_t milliseconds) {
  const DWORD value = milliseconds;
  if (setsockopt(Handle(descriptor_), SOL_SOCKET, name, reinterpret_cast<const char*>(&value),
                 sizeof(value)) != 0) {
    return false;
  }
  (name == SO_RCVTIMEO ? receiveTimeoutMs_ : sendTimeoutMs_).store(milliseconds);
  return true;
}

bool UdpSocket::SetReceiveBufferSize(uint32_t bytes) {
  return SetIntOption(SOL_SOCKET, SO_RCVBUF, static_cast<int>(bytes & 0x7FFFFFFF));
}

bool UdpSocket::SetSendBufferSize(uint32_t bytes) {
  return SetIntOption(SOL_SOCKET, SO_SNDBUF, static_cast<int>(bytes & 0x7FFFFFFF));
}

bool UdpSocket::SetReceiveTimeout(uint32_t milliseconds) {
  return SetTimeOption(SO_RCVTIMEO, milliseconds);
}

bool UdpSocket::SetSendTimeout(uint32_t milliseconds) {
  return SetTimeOption(SO_SNDTIMEO, milliseconds);
}

bool UdpSocket::Bind(const Ipv4Endpoint& local) {
  const sockaddr_in address = ToSocketAddress(local);
  return bind(Handle(descriptor_), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) ==
         0;
}

bool UdpSocket::GetLocalEndpoint(Ipv4Endpoint& local) const {
  sockaddr_in address{};
  int length = sizeof(address);
  if (getsockname(Handle(descriptor_), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return false;
  }
  local = FromSocketAddress(address);
  return true;
}

bool UdpSocket::WaitUntilReady(short events, uint32_t timeoutMs) const {
  WSAPOLLFD entry{};
  entry.fd = Handle(descriptor_);
  entry.events = events;
  return WSAPoll(&entry, 1, ToPollTimeout(timeoutMs)) > 0;
}

UdpSocket::ReceiveResult UdpSocket::ReceiveOne(uint8_t* buffer, size_t capacity,
                                               Ipv4Endpoint& sender, bool wait) const {
  const bool shutDown = wait && shutDown_.load(std::memory_order_relaxed);
  if (capacity >= kLongestDatagram) {
    return ReceiveDirect(Handle(descriptor_), buffer, capacity, sender, shutDown);
  }
  return ReceiveThroughScratch(Handle(descriptor_), buffer, capacity, sender, shutDown);
}

UdpSocket::ReceiveResult UdpSocket::ReceiveFrom(uint8_t* buffer, size_t capacity,
                                                Ipv4Endpoint& sender, bool wait) const {
  if (descriptor_ == kNoSocket) {
    return ReceiveResult{};
  }
  // A wait that ends without a datagram (time-out, or a Shutdown's wake
  // datagram already taken) reads as the receive below finds it.
  if (wait && !shutDown_.load()) {
    WaitUntilReady(POLLRDNORM, receiveTimeoutMs_.load());
  }
  return ReceiveOne(buffer, capacity, sender, wait);
}

UdpSocket::BatchResult UdpSocket::ReceiveBatch(DatagramSlot* slots, size_t count) const {
  BatchResult batch;
  count = std::min(count, kMostDatagramsPerBatch);
  if (descriptor_ == kNoSocket) {
    batch.failed = count > 0;
    return batch;
  }
  // Winsock has no batch receive: one non-blocking recvfrom per slot, until
  // the queue is empty.
  while (batch.datagrams < count) {
    DatagramSlot& slot = slots[batch.datagrams];
    const ReceiveResult result = ReceiveOne(slot.buffer, slot.capacity, slot.sender, false);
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

bool UdpSocket::SendTo(const uint8_t* data, size_t length, const Ipv4Endpoint& target,
                       bool wait) const {
  if (descriptor_ == kNoSocket || length > static_cast<size_t>(INT_MAX)) {
    return false;
  }
  const sockaddr_in address = ToSocketAddress(target);
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int sent =
        sendto(Handle(descriptor_), reinterpret_cast<const char*>(data), static_cast<int>(length),
               0, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    if (sent >= 0) {
      return static_cast<size_t>(sent) == length;
    }
    // A full send buffer: fails at once, or waits once for room.
    if (WSAGetLastError() != WSAEWOULDBLOCK || !wait ||
        !WaitUntilReady(POLLWRNORM, sendTimeoutMs_.load())) {
      return false;
    }
  }
  return false;
}

void UdpSocket::Shutdown() const {
  if (descriptor_ == kNoSocket) {
    return;
  }
  // Winsock's shutdown wakes neither a receive that waits nor a poll, and
  // a poll does not report the socket hung up afterwards. So: the flag
  // first (the poller reports hung up, empty receives read 0 bytes), then an
  // empty datagram to the socket itself to end the waits, then the
  // system's shutdown, which stops later datagrams.
  shutDown_.store(true);
  Ipv4Endpoint self;
  if (GetLocalEndpoint(self) && self.port != 0) {
    if (self.address == 0) {
      self.address = INADDR_LOOPBACK;
    }
    const sockaddr_in address = ToSocketAddress(self);
    const char nothing = 0;
    sendto(Handle(descriptor_), &nothing, 0, 0, reinterpret_cast<const sockaddr*>(&address),
           sizeof(address));
  }
  shutdown(Handle(descriptor_), SD_BOTH);
}

void UdpSocket::Close() {
  if (descriptor_ != kNoSocket) {
    closesocket(Handle(descriptor_));
    descriptor_ = kNoSocket;
  }
  shutDown_.store(false);
  receiveTimeoutMs_.store(0);
  sendTimeoutMs_.store(0);
  session_.End();
}

}  // namespace platform
