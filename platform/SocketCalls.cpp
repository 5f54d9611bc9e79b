#include "platform/SocketCalls.h"

// The system header each socket interface declares these in.
#if defined(_WIN32)
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#endif

namespace platform {

namespace {

#if defined(_WIN32)
using SystemSocket = SOCKET;
using AddressLength = int;
#else
using SystemSocket = int;
using AddressLength = socklen_t;
#endif

}  // namespace

void ToSocketAddress(const Ipv4Endpoint& endpoint, sockaddr_in& address) {
  address = sockaddr_in{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(endpoint.address);
  address.sin_port = htons(endpoint.port);
}

Ipv4Endpoint FromSocketAddress(const sockaddr_in& address) {
  Ipv4Endpoint endpoint;
  if (address.sin_family == AF_INET) {
    endpoint.address = ntohl(address.sin_addr.s_addr);
    endpoint.port = ntohs(address.sin_port);
  }
  return endpoint;
}

bool BindSocket(std::intptr_t socket, const Ipv4Endpoint& local) {
  sockaddr_in address;
  ToSocketAddress(local, address);
  return bind(static_cast<SystemSocket>(socket), reinterpret_cast<const sockaddr*>(&address),
              sizeof(address)) == 0;
}

bool GetSocketName(std::intptr_t socket, Ipv4Endpoint& local) {
  sockaddr_in address{};
  AddressLength length = sizeof(address);
  if (getsockname(static_cast<SystemSocket>(socket), reinterpret_cast<sockaddr*>(&address),
                  &length) != 0) {
    return false;
  }
  local = FromSocketAddress(address);
  return true;
}

bool ConnectSocket(std::intptr_t socket, const Ipv4Endpoint& peer) {
  sockaddr_in address;
  ToSocketAddress(peer, address);
  return connect(static_cast<SystemSocket>(socket), reinterpret_cast<const sockaddr*>(&address),
                 sizeof(address)) == 0;
}

int LastSocketError() {
#if defined(_WIN32)
  return WSAGetLastError();
#else
  return errno;
#endif
}

}  // namespace platform
