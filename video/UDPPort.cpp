#include "video/UDPPort.h"

#include <algorithm>
#include <cstring>

#include "video/UDPPortUser.h"

namespace korvel {

namespace {

constexpr size_t kShortestLocalAddress = 7;  // "0.0.0.0"
constexpr size_t kLongestLocalAddress = 15;  // "255.255.255.255"
// A buffer that shrinks by less than this is kept as it is.
constexpr size_t kShrinkThreshold = 2049;
constexpr size_t kDrainBufferSize = 1024;
// Datagrams read away at most while closing. Datagrams still arrive after the
// shutdown, so a camera that keeps sending must not hold the close.
constexpr int kMostDrainedDatagrams = 1024;

uint32_t SystemBufferSize(uint32_t datagramBufferSize) {
  const uint64_t wanted = static_cast<uint64_t>(datagramBufferSize) * CUDPPort::kSystemBufferFactor;
  return static_cast<uint32_t>(std::min<uint64_t>(wanted, CUDPPort::kSystemBufferLimit));
}

}  // namespace

CUDPPort::CUDPPort() = default;

CUDPPort::~CUDPPort() { Close(); }

void CUDPPort::SetUser(IUDPPortUser* user) { user_.store(user); }

void CUDPPort::SetBufferSize(uint32_t bytes) { bufferSize_.store(bytes); }

bool CUDPPort::IsOpen() const { return open_.load(); }

int CUDPPort::Open(const char* localAddress, uint16_t port) {
  platform::MutexLock guard(lock_);
  if (socket_.IsValid()) {
    return kOpenAlreadyOpen;
  }
  platform::Ipv4Endpoint local;
  local.port = port;
  if (localAddress != nullptr) {
    const size_t length = strnlen(localAddress, kLongestLocalAddress + 1);
    if (length < kShortestLocalAddress || length > kLongestLocalAddress ||
        !platform::ParseClassicIpv4Address(localAddress, local.address)) {
      return kOpenInvalidAddress;
    }
  }
  if (!socket_.Create()) {
    return kOpenSocketFailed;
  }
  if (!socket_.SetReceiveBufferSize(SystemBufferSize(bufferSize_.load()))) {
    socket_.Close();
    return kOpenBufferOptionFailed;
  }
  platform::Ipv4Endpoint bound;
  if (!socket_.Bind(local) || !socket_.GetLocalEndpoint(bound)) {
    socket_.Close();
    return kOpenBindFailed;
  }
  capacity_ = bufferSize_.load();
  running_.store(true);
  localPort_.store(bound.port);
  open_.store(true);
  if (!CReceiveService::Instance().Add(*this, ticket_)) {
    running_.store(false);
    open_.store(false);
    localPort_.store(0);
    socket_.Close();
    return kOpenThreadFailed;
  }
  return kOpenSucceeded;
}

bool CUDPPort::Close() {
  const bool inOwnCallback = CReceiveService::IsCallingInto(*this);
  if (!inOwnCallback) {
    lock_.Lock();
  } else if (!lock_.TryLock()) {
    // The thread holding the lock may be waiting for this callback.
    running_.store(false);
    return true;
  }
  const bool closed = CloseLocked();
  lock_.Unlock();
  if (closed) {
    if (IUDPPortUser* user = user_.load()) {
      try {
        user->OnClosed(*this);
      } catch (...) {
        // The user's failure does not change the port's state.
      }
    }
  }
  return true;
}

bool CUDPPort::CloseLocked() {
  if (!socket_.IsValid()) {
    return false;
  }
  running_.store(false);
  // After this no callback is under way or comes (from inside a callback:
  // none after it), and the service no longer uses the socket.
  CReceiveService::Instance().Remove(ticket_);
  socket_.Shutdown();
  DrainSocket();
  socket_.Close();
  open_.store(false);
  localPort_.store(0);
  return true;
}

void CUDPPort::DrainSocket() {
  uint8_t scratch[kDrainBufferSize];
  platform::Ipv4Endpoint sender;
  for (int read = 0; read < kMostDrainedDatagrams; ++read) {
    const platform::UdpSocket::ReceiveResult result =
        socket_.ReceiveFrom(scratch, sizeof(scratch), sender, false);
    const bool gotData = result.status == platform::ReceiveStatus::Truncated ||
                         (result.status == platform::ReceiveStatus::Received && result.length > 0);
    if (!gotData) {
      return;
    }
  }
}

void CUDPPort::NotifyClosed() {
  if (IUDPPortUser* user = user_.load()) {
    user->OnClosed(*this);
  }
}

size_t CUDPPort::AdjustedCapacity() {
  const size_t wanted = bufferSize_.load(std::memory_order_relaxed);
  if (wanted > capacity_ || capacity_ - wanted >= kShrinkThreshold) {
    capacity_ = wanted;
  }
  return capacity_;
}

void CUDPPort::OnDatagram(const platform::Ipv4Endpoint& sender, const uint8_t* data,
                          size_t length) {
  if (!running_.load(std::memory_order_relaxed)) {
    return;
  }
  const size_t capacity = AdjustedCapacity();
  if (length > capacity) {
    // The service's slot holds any datagram whole, so it is passed on; the
    // buffer takes its size for the next one (and the system's buffer at
    // the next open), at once, however much larger it is.
    bufferSize_.store(static_cast<uint32_t>(
        std::min<size_t>(std::max(length, capacity + 1), kLargestBufferSize)));
  }
  // An empty datagram is a datagram too: it does not end the port.
  if (IUDPPortUser* user = user_.load(std::memory_order_relaxed)) {
    user->OnData(*this, sender, data, length);
  }
}

bool CUDPPort::AwaitsMoreSoon() {
  IUDPPortUser* user = user_.load(std::memory_order_relaxed);
  return user != nullptr && running_.load(std::memory_order_relaxed) && user->AwaitsMoreSoon();
}

void CUDPPort::OnWaitTimeout() {
  if (!running_.load()) {
    return;
  }
  if (IUDPPortUser* user = user_.load()) {
    user->OnTimeout();
  }
}

void CUDPPort::OnSocketFailed() {
  // The socket can deliver nothing more (running is still set, so this is
  // no close of ours); it stays open until Close.
  if (running_.load()) {
    NotifyClosed();
  }
}

}  // namespace korvel
