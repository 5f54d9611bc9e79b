#include "video/UDPPort.h"

#include <algorithm>
#include <cstring>
#include <new>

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
  // A thread left from a close on its own thread has ended or is ending.
  if (receiveThread_.IsStarted() && !IsReceiveThread()) {
    receiveThread_.Join();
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
  running_.store(true);
  if (!receiveThread_.Start("UDPPort", [this]() { ReceiveLoop(); })) {
    running_.store(false);
    socket_.Close();
    return kOpenThreadFailed;
  }
  localPort_.store(bound.port);
  open_.store(true);
  return kOpenSucceeded;
}

bool CUDPPort::IsReceiveThread() const {
  return receiveThreadId_.load() == platform::CurrentThreadId();
}

bool CUDPPort::Close() {
  const bool onReceiveThread = IsReceiveThread();
  if (!onReceiveThread) {
    lock_.Lock();
  } else if (!lock_.TryLock()) {
    // The thread holding the lock may be waiting for this one.
    running_.store(false);
    return true;
  }
  const bool closed = CloseLocked(onReceiveThread);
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

bool CUDPPort::CloseLocked(bool onReceiveThread) {
  if (!socket_.IsValid()) {
    return false;
  }
  running_.store(false);
  socket_.Shutdown();
  DrainSocket();
  // The descriptor is closed only once the thread no longer uses it, so its
  // number cannot be reused under a running poll.
  if (!onReceiveThread) {
    receiveThread_.Join();
  }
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

void CUDPPort::ReceiveLoop() {
  receiveThreadId_.store(platform::CurrentThreadId());
  // Refused without the privilege; the thread then runs at normal priority.
  platform::RaiseCurrentThreadPriority();
  std::vector<uint8_t> buffer;
  try {
    buffer.resize(bufferSize_.load());
    while (running_.load() && ReceiveOne(buffer)) {
    }
  } catch (const std::bad_alloc&) {
    // No memory for the datagram buffer: the port can receive no more.
    NotifyClosed();
  } catch (...) {
    // A user's exception ends the thread, as it would end any thread.
  }
  // Thread ids are reused once a thread has ended.
  receiveThreadId_.store(0);
}

void CUDPPort::AdjustBuffer(std::vector<uint8_t>& buffer) {
  const size_t wanted = bufferSize_.load();
  const size_t current = buffer.size();
  if (wanted > current || current - wanted >= kShrinkThreshold) {
    std::vector<uint8_t>(wanted).swap(buffer);
  }
}

bool CUDPPort::ReceiveOne(std::vector<uint8_t>& buffer) {
  using platform::UdpSocket;
  const uint32_t timeoutMs = waitTimeoutMs_.load();
  const UdpSocket::WaitResult wait =
      socket_.WaitReadable(timeoutMs == 0 ? platform::kWaitForever : timeoutMs);
  if (!running_.load()) {
    return false;
  }
  switch (wait) {
    case UdpSocket::WaitResult::kTimedOut:
      if (IUDPPortUser* user = user_.load()) {
        user->OnTimeout();
      }
      return true;
    case UdpSocket::WaitResult::kInterrupted:
      platform::YieldProcessor();
      return true;
    case UdpSocket::WaitResult::kFailed:
    case UdpSocket::WaitResult::kShutDown:
      // The socket can deliver nothing more (running is still set, so this
      // is no close of ours).
      NotifyClosed();
      return false;
    case UdpSocket::WaitResult::kReadable:
      break;
  }
  AdjustBuffer(buffer);
  platform::Ipv4Endpoint sender;
  const UdpSocket::ReceiveResult result =
      socket_.ReceiveFrom(buffer.data(), buffer.size(), sender, false);
  if (!running_.load()) {
    return false;
  }
  switch (result.status) {
    case platform::ReceiveStatus::Truncated:
      // The datagram is lost; make room for the next one of its size at
      // once, so a camera of large datagrams loses one of them, not dozens.
      bufferSize_.store(static_cast<uint32_t>(
          std::min<size_t>(std::max(result.length, buffer.size() + 1), kLargestBufferSize)));
      return true;
    case platform::ReceiveStatus::Received:
      // An empty datagram is a datagram too: it does not end the thread.
      if (IUDPPortUser* user = user_.load()) {
        user->OnData(*this, sender, buffer.data(), result.length);
      }
      return true;
    case platform::ReceiveStatus::TimedOut:
    case platform::ReceiveStatus::Closed:
    case platform::ReceiveStatus::Failed:
      return true;
  }
  return true;
}

}  // namespace korvel
