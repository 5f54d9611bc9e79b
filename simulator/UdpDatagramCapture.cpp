/*
 * Binds a non-blocking IPv4 UDP socket and copies what arrives into a list that the caller can
 * read or take. Open must succeed before anything can arrive. ReceiveUntilQuiet waits in poll and
 * leaves each wake-up to ReceiveWaiting, which drains the socket into the list. Nothing here
 * locks, so calls on one object must not overlap.
 */
#include "simulator/UdpDatagramCapture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace simulator {

namespace {

constexpr int kReceiveBufferBytes = 8 * 1024 * 1024;
constexpr size_t kLargestDatagram = 65536;

}  // namespace

UdpDatagramCapture::~UdpDatagramCapture() {
  if (fd_ >= 0) {
    close(fd_);
  }
}

bool UdpDatagramCapture::Open(const std::string& address, uint16_t port, std::string& error) {
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(port);
  if (inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1) {
    error = "bad address " + address;
    return false;
  }
  fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) {
    error = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  // As large as the system allows, so that a fast sender loses nothing.
  setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &kReceiveBufferBytes, sizeof(kReceiveBufferBytes));
  if (bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0) {
    error = "bind " + address + ": " + std::strerror(errno);
    return false;
  }
  // With port 0 the kernel picks the port at bind, and only getsockname tells which one it was.
  socklen_t length = sizeof(local);
  getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length);
  port_ = ntohs(local.sin_port);
  return true;
}

void UdpDatagramCapture::ReceiveWaiting() {
  Datagram buffer(kLargestDatagram);
  while (fd_ >= 0) {
    const ssize_t got = recv(fd_, buffer.data(), buffer.size(), 0);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      // An empty queue ends the loop here: the non-blocking recv gives -1 with EAGAIN.
      return;
    }
    // An empty datagram has got == 0 and is kept as an empty entry.
    datagrams_.emplace_back(buffer.begin(), buffer.begin() + got);
  }
}

void UdpDatagramCapture::ReceiveUntilQuiet(std::chrono::milliseconds quiet,
                                           std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    // The limit is tested between polls, so the last wait may run up to `quiet` past it.
    pollfd watched = {fd_, POLLIN, 0};
    if (poll(&watched, 1, static_cast<int>(quiet.count())) <= 0) {
      return;
    }
    ReceiveWaiting();
  }
}

DatagramList UdpDatagramCapture::TakeDatagrams() {
  DatagramList taken;
  taken.swap(datagrams_);
  return taken;
}

}  // namespace simulator
