/*
 * Plays a TCP server on the loopback address for one client at a time. Open must succeed before
 * Accept can take a client as the peer, and sending and receiving then go to that peer. A negative
 * descriptor stands for no socket, so the calls on a closed listener or peer fail or return
 * nothing instead of touching a descriptor.
 */
#include "tests/support/LoopbackListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace testsupport {

namespace {

int Descriptor(std::intptr_t socket) { return static_cast<int>(socket); }

// A hang-up or socket error also counts as ready, so the caller's next call reports it; a time-out
// and a failed poll both give false.
bool WaitReadable(std::intptr_t socket, uint32_t timeoutMs) {
  pollfd entry{Descriptor(socket), POLLIN, 0};
  return poll(&entry, 1, static_cast<int>(timeoutMs)) > 0;
}

void CloseSocket(std::intptr_t& socket) {
  if (socket >= 0) {
    close(Descriptor(socket));
    socket = -1;
  }
}

}  // namespace

LoopbackListener::LoopbackListener() = default;

LoopbackListener::~LoopbackListener() { Close(); }

bool LoopbackListener::Open() {
  Close();
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays 0, so the system picks a free one and getsockname reads it back for port_.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (listener_ < 0 ||
      bind(Descriptor(listener_), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      listen(Descriptor(listener_), 4) != 0 ||
      getsockname(Descriptor(listener_), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    Close();
    return false;
  }
  port_ = ntohs(address.sin_port);
  return true;
}

void LoopbackListener::Close() {
  ClosePeer();
  CloseSocket(listener_);
}

bool LoopbackListener::Accept(uint32_t timeoutMs) {
  if (listener_ < 0 || !WaitReadable(listener_, timeoutMs)) {
    return false;
  }
  // The old peer is dropped only once a new client is waiting; an Accept that times out keeps it.
  ClosePeer();
  peer_ = accept4(Descriptor(listener_), nullptr, nullptr, SOCK_CLOEXEC);
  return peer_ >= 0;
}

bool LoopbackListener::SendToPeer(const std::string& bytes) {
  // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
  // would end the test program. A partial send counts as failure.
  return peer_ >= 0 && send(Descriptor(peer_), bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
                           static_cast<ssize_t>(bytes.size());
}

std::string LoopbackListener::ReceiveFromPeer(size_t length, uint32_t timeoutMs) {
  std::string received;
  char buffer[4096];
  // The time-out applies to each wait, not to the whole call. For a length of 5000, a first read
  // of 4096 bytes leaves at most 904 for the next, so bytes beyond the length stay in the socket.
  while (peer_ >= 0 && received.size() < length && WaitReadable(peer_, timeoutMs)) {
    const ssize_t got =
        recv(Descriptor(peer_), buffer, std::min(sizeof(buffer), length - received.size()), 0);
    if (got <= 0) {
      break;
    }
    received.append(buffer, static_cast<size_t>(got));
  }
  return received;
}

void LoopbackListener::ClosePeer() { CloseSocket(peer_); }

}  // namespace testsupport
