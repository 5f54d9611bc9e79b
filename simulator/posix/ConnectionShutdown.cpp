#include "simulator/ConnectionShutdown.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>

namespace simulator {

namespace {

bool SameEndpoint(const sockaddr_in& address, const std::string& host, int port) {
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
  return host == text && port == ntohs(address.sin_port);
}

}  // namespace

// The process's descriptors are listed in /proc/self/fd.
void ShutDownConnectionBetween(const std::string& localAddress, int localPort,
                               const std::string& peerAddress, int peerPort) {
  DIR* folder = opendir("/proc/self/fd");
  if (folder == nullptr) {
    return;
  }
  while (dirent* entry = readdir(folder)) {
    const int fd = std::atoi(entry->d_name);
    if (fd <= 2) {
      continue;
    }
    sockaddr_in local{};
    sockaddr_in peer{};
    socklen_t localLength = sizeof local;
    socklen_t peerLength = sizeof peer;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) == 0 &&
        getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0 &&
        local.sin_family == AF_INET && SameEndpoint(local, localAddress, localPort) &&
        SameEndpoint(peer, peerAddress, peerPort)) {
      shutdown(fd, SHUT_RDWR);
      break;
    }
  }
  closedir(folder);
}

}  // namespace simulator
