// What both backends of DatagramPoller share: the checks of each call. The
// waiting itself is in platform/posix/ (epoll) and platform/windows/
// (WSAPoll).
#include "platform/DatagramPoller.h"

#include "platform/UdpSocket.h"

namespace platform {

bool DatagramPoller::IsOpen() const { return system_ != nullptr; }

bool DatagramPoller::Open() { return system_ != nullptr || OpenSystem(); }

bool DatagramPoller::Add(const UdpSocket& socket, uint64_t token) {
  return system_ != nullptr && token != kWakeToken && socket.IsValid() && AddSystem(socket, token);
}

void DatagramPoller::Remove(const UdpSocket& socket) {
  if (system_ != nullptr && socket.IsValid()) {
    RemoveSystem(socket);
  }
}

size_t DatagramPoller::Wait(Readiness* ready, size_t capacity, uint32_t timeoutMs) {
  if (system_ == nullptr || capacity == 0) {
    return 0;
  }
  return WaitSystem(ready, capacity, timeoutMs);
}

void DatagramPoller::Wake() {
  if (system_ != nullptr) {
    WakeSystem();
  }
}

}  // namespace platform
