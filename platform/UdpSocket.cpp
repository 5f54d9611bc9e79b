// What both backends of UdpSocket share: the checks of each call and the
// bounds of its arguments. The system calls are in platform/posix/ and
// platform/windows/.
#include "platform/UdpSocket.h"

#include <algorithm>

#include "platform/SocketCalls.h"

namespace platform {

namespace {

// The system takes buffer sizes as an int.
int BufferBytes(uint32_t bytes) { return static_cast<int>(bytes & 0x7FFFFFFF); }

}  // namespace

bool UdpSocket::SetReceiveBufferSize(uint32_t bytes) {
  return IsValid() && SetBufferSize(true, BufferBytes(bytes));
}

bool UdpSocket::SetSendBufferSize(uint32_t bytes) {
  return IsValid() && SetBufferSize(false, BufferBytes(bytes));
}

bool UdpSocket::SetReceiveTimeout(uint32_t milliseconds) {
  return IsValid() && SetTimeout(true, milliseconds);
}

bool UdpSocket::SetSendTimeout(uint32_t milliseconds) {
  return IsValid() && SetTimeout(false, milliseconds);
}

bool UdpSocket::Bind(const Ipv4Endpoint& local) {
  return IsValid() && BindSocket(NativeSocket(), local);
}

bool UdpSocket::GetLocalEndpoint(Ipv4Endpoint& local) const {
  return IsValid() && GetSocketName(NativeSocket(), local);
}

UdpSocket::ReceiveResult UdpSocket::ReceiveFrom(uint8_t* buffer, size_t capacity,
                                                Ipv4Endpoint& sender, bool wait) const {
  return IsValid() ? ReceiveSystem(buffer, capacity, sender, wait) : ReceiveResult{};
}

UdpSocket::BatchResult UdpSocket::ReceiveBatch(DatagramSlot* slots, size_t count) const {
  if (!IsValid()) {
    BatchResult batch;
    batch.failed = true;
    return batch;
  }
  return ReceiveBatchSystem(slots, std::min(count, kMostDatagramsPerBatch));
}

bool UdpSocket::SendTo(const uint8_t* data, size_t length, const Ipv4Endpoint& target,
                       bool wait) const {
  return IsValid() && SendSystem(data, length, target, wait);
}

}  // namespace platform
