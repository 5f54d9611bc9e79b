#include "platform/UdpSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/SocketCalls.h"
#include "platform/posix/UdpSocketSystem.h"

namespace platform {

UdpSocket::UdpSocket() = default;

UdpSocket::~UdpSocket() { Close(); }

bool UdpSocket::Create() {
  Close();
  const int descriptor = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (descriptor < 0) {
    return false;
  }
  system_ = std::make_unique<System>();
  system_->descriptor = descriptor;
  return true;
}

bool UdpSocket::SetBufferSize(bool receive, int bytes) {
  return setsockopt(system_->descriptor, SOL_SOCKET, receive ? SO_RCVBUF : SO_SNDBUF, &bytes,
                    sizeof(bytes)) == 0;
}

bool UdpSocket::SetTimeout(bool receive, uint32_t milliseconds) {
  timeval time{};
  time.tv_sec = static_cast<time_t>(milliseconds / 1000);
  time.tv_usec = static_cast<suseconds_t>((milliseconds % 1000) * 1000);
  return setsockopt(system_->descriptor, SOL_SOCKET, receive ? SO_RCVTIMEO : SO_SNDTIMEO, &time,
                    sizeof(time)) == 0;
}

std::intptr_t UdpSocket::NativeSocket() const {
  return static_cast<std::intptr_t>(system_->descriptor);
}

UdpSocket::ReceiveResult UdpSocket::ReceiveSystem(uint8_t* buffer, size_t capacity,
                                                  Ipv4Endpoint& sender, bool wait) const {
  sockaddr_in address{};
  socklen_t addressLength = sizeof(address);
  // MSG_TRUNC makes the kernel report the datagram's real length.
  const int flags = MSG_TRUNC | (wait ? 0 : MSG_DONTWAIT);
  const ssize_t received = recvfrom(system_->descriptor, buffer, capacity, flags,
                                    reinterpret_cast<sockaddr*>(&address), &addressLength);
  ReceiveResult result;
  if (received < 0) {
    const bool nothingYet = errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    result.status = nothingYet ? ReceiveStatus::TimedOut : ReceiveStatus::Failed;
    return result;
  }
  sender = FromSocketAddress(address);
  result.length = static_cast<size_t>(received);
  result.status = result.length > capacity ? ReceiveStatus::Truncated : ReceiveStatus::Received;
  return result;
}

UdpSocket::BatchResult UdpSocket::ReceiveBatchSystem(DatagramSlot* slots, size_t count) const {
  BatchResult batch;
  mmsghdr messages[kMostDatagramsPerBatch];
  iovec vectors[kMostDatagramsPerBatch];
  sockaddr_in addresses[kMostDatagramsPerBatch];
  for (size_t index = 0; index < count; ++index) {
    vectors[index].iov_base = slots[index].buffer;
    vectors[index].iov_len = slots[index].capacity;
    msghdr& header = messages[index].msg_hdr;
    header = msghdr{};
    header.msg_name = &addresses[index];
    header.msg_namelen = sizeof(addresses[index]);
    header.msg_iov = &vectors[index];
    header.msg_iovlen = 1;
    messages[index].msg_len = 0;
  }
  // MSG_TRUNC makes the kernel report each datagram's real length.
  const int received = recvmmsg(system_->descriptor, messages, static_cast<unsigned>(count),
                                MSG_DONTWAIT | MSG_TRUNC, nullptr);
  if (received < 0) {
    batch.failed = errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
    return batch;
  }
  batch.datagrams = static_cast<size_t>(received);
  for (size_t index = 0; index < batch.datagrams; ++index) {
    DatagramSlot& slot = slots[index];
    slot.sender = FromSocketAddress(addresses[index]);
    slot.result.length = messages[index].msg_len;
    slot.result.status =
        slot.result.length > slot.capacity ? ReceiveStatus::Truncated : ReceiveStatus::Received;
  }
  return batch;
}

bool UdpSocket::SendSystem(const uint8_t* data, size_t length, const Ipv4Endpoint& target,
                           bool wait) const {
  sockaddr_in address;
  ToSocketAddress(target, address);
  const int flags = MSG_NOSIGNAL | (wait ? 0 : MSG_DONTWAIT);
  const ssize_t sent = sendto(system_->descriptor, data, length, flags,
                              reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  return sent >= 0 && static_cast<size_t>(sent) == length;
}

void UdpSocket::Shutdown() const {
  // An unconnected UDP socket answers ENOTCONN but is shut down all the same.
  if (system_) {
    shutdown(system_->descriptor, SHUT_RDWR);
  }
}

void UdpSocket::Close() {
  if (system_) {
    close(system_->descriptor);
    system_.reset();
  }
}

}  // namespace platform
