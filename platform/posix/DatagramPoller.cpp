#include "platform/DatagramPoller.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>

#include "platform/Event.h"
#include "platform/posix/UdpSocketSystem.h"

namespace platform {

namespace {

constexpr size_t kMostReportsPerWait = 64;

}  // namespace

// An epoll set, and an eventfd in it that Wake writes to (its token is
// kWakeToken).
struct DatagramPoller::System {
  int epoll = -1;
  int wake = -1;

  ~System() {
    if (wake >= 0) close(wake);
    if (epoll >= 0) close(epoll);
  }
};

DatagramPoller::DatagramPoller() = default;

DatagramPoller::~DatagramPoller() = default;

bool DatagramPoller::OpenSystem() {
  auto system = std::make_unique<System>();
  system->epoll = epoll_create1(EPOLL_CLOEXEC);
  system->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (system->epoll < 0 || system->wake < 0) {
    return false;
  }
  epoll_event wake{};
  wake.events = EPOLLIN;
  wake.data.u64 = kWakeToken;
  if (epoll_ctl(system->epoll, EPOLL_CTL_ADD, system->wake, &wake) != 0) {
    return false;
  }
  system_ = std::move(system);
  return true;
}

bool DatagramPoller::AddSystem(const UdpSocket& socket, uint64_t token) {
  epoll_event entry{};
  entry.events = EPOLLIN | EPOLLRDHUP;
  entry.data.u64 = token;
  return epoll_ctl(system_->epoll, EPOLL_CTL_ADD, socket.system_->descriptor, &entry) == 0;
}

void DatagramPoller::RemoveSystem(const UdpSocket& socket) {
  epoll_ctl(system_->epoll, EPOLL_CTL_DEL, socket.system_->descriptor, nullptr);
}

size_t DatagramPoller::WaitSystem(Readiness* ready, size_t capacity, uint32_t timeoutMs) {
  epoll_event events[kMostReportsPerWait];
  const int timeout =
      timeoutMs == kWaitForever || timeoutMs > INT_MAX ? -1 : static_cast<int>(timeoutMs);
  const int count = epoll_wait(system_->epoll, events,
                               static_cast<int>(std::min(capacity, kMostReportsPerWait)), timeout);
  size_t stored = 0;
  for (int index = 0; index < count; ++index) {
    const epoll_event& event = events[index];
    if (event.data.u64 == kWakeToken) {
      uint64_t wakes = 0;
      while (read(system_->wake, &wakes, sizeof(wakes)) > 0) {
      }
      continue;
    }
    Readiness& report = ready[stored++];
    report.token = event.data.u64;
    report.readable = (event.events & (EPOLLIN | EPOLLERR)) != 0;
    report.hungUp = (event.events & (EPOLLHUP | EPOLLRDHUP)) != 0;
  }
  return stored;
}

void DatagramPoller::WakeSystem() {
  const uint64_t one = 1;
  // A full counter (never reached) still leaves the descriptor readable.
  [[maybe_unused]] const ssize_t written = write(system_->wake, &one, sizeof(one));
}

}  // namespace platform
