/*
 * Keeps the signal as an eventfd whose counter starts at 0, which makes it unreadable until Raise
 * adds 1. Nothing here reads the counter back, so the descriptor stays readable for every waiting
 * thread until Close.
 */
#include "simulator/StopSignal.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace simulator {

StopSignal::~StopSignal() { Close(); }

bool StopSignal::Open(std::string& error) {
  const int fd = eventfd(0, EFD_CLOEXEC);
  if (fd < 0) {
    error = std::string("eventfd: ") + std::strerror(errno);
    return false;
  }
  handle_ = fd;
  return true;
}

void StopSignal::Raise() {
  // An eventfd takes writes of exactly 8 bytes, hence the type.
  const uint64_t one = 1;
  if (write(static_cast<int>(handle_), &one, sizeof(one)) != static_cast<ssize_t>(sizeof(one))) {
    // An eventfd write of 1 cannot fail short of a broken descriptor.
  }
}

void StopSignal::Close() {
  if (handle_ != NetSocket::kNone) close(static_cast<int>(handle_));
  handle_ = NetSocket::kNone;
}

}  // namespace simulator
