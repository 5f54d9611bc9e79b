#include "platform/UdpSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform {

namespace {

int Descriptor(std::intptr_t socket) { return static_cast<int>(socket); }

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

}  // namespace

UdpSocket::~UdpSocket() { Close(); }

bool UdpSocket::Create() {
  Close();
  const int descriptor = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  descriptor_ = descriptor >= 0 ? descriptor : kNoSocket;
  return descriptor_ != kNoSocket;
}

bool UdpSocket::SetIntOption(int level, int name, int value) {
  return setsockopt(Descriptor(descriptor_), level, name, &value, sizeof(value)) == 0;
}

bool UdpSocket::SetTimeOption(int name, uint32_t milliseconds) {
  timeval time{};
  time.tv_sec = static_cast<time_t>(milliseconds / 1000);
  time.tv_usec = static_cast<suseconds_t>((milliseconds % 1000) * 1000);
  return setsockopt(Descriptor(descriptor_), SOL_SOCKET, name, &time, sizeof(time)) == 0;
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
  return bind(Descriptor(descriptor_), reinterpret_cast<const sockaddr*>(&address),
              sizeof(address)) == 0;
}

bool UdpSocket::GetLocalEndpoint(Ipv4Endpoint& local) const {
  sockaddr_in address{};
  socklen_t length = sizeof(address);
  if (getsockname(Descriptor(descriptor_), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return false;
  }
  local = FromSocketAddress(address);
  return true;
}

UdpSocket::ReceiveResult UdpSocket::ReceiveFrom(uint8_t* buffer, size_t capacity,
                                                Ipv4Endpoint& sender, bool wait) const {
  sockaddr_in address{};
  socklen_t addressLength = sizeof(address);
  // MSG_TRUNC makes the kernel report the datagram's real length.
  const int flags = MSG_TRUNC | (wait ? 0 : MSG_DONTWAIT);
  const ssize_t received = recvfrom(Descriptor(descriptor_), buffer, capacity, flags,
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

UdpSocket::BatchResult UdpSocket::ReceiveBatch(DatagramSlot* slots, size_t count) const {
  BatchResult batch;
  count = std::min(count, kMostDatagramsPerBatch);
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
  const int received = recvmmsg(Descriptor(descriptor_), messages, static_cast<unsigned>(count),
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

bool UdpSocket::SendTo(const uint8_t* data, size_t length, const Ipv4Endpoint& target,
                       bool wait) const {
  const sockaddr_in address = ToSocketAddress(target);
  const int flags = MSG_NOSIGNAL | (wait ? 0 : MSG_DONTWAIT);
  const ssize_t sent = sendto(Descriptor(descriptor_), data, length, flags,
                              reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  return sent >= 0 && static_cast<size_t>(sent) == length;
}

void UdpSocket::Shutdown() const {
  // An unconnected UDP socket answers ENOTCONN but is shut down all the same.
  shutdown(Descriptor(descriptor_), SHUT_RDWR);
}

void UdpSocket::Close() {
  if (descriptor_ != kNoSocket) {
    close(Descriptor(descriptor_));
    descriptor_ = kNoSocket;
  }
}

}  // namespace platform
