#include "platform/SocketAddress.h"

// The one system header each socket interface declares sockaddr_in in.
#if defined(_WIN32)
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#endif

namespace platform {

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

}  // namespace platform
