// IPv4 endpoints to and from the system's sockaddr_in, which BSD sockets and
// Winsock lay out alike, and the calls on a socket's own address that both
// spell alike: for the socket code of both backends. Private to the
// platform layer.
#pragma once

#include <cstdint>

#include "platform/Ipv4Endpoint.h"

struct sockaddr_in;

namespace platform {

// An AF_INET address of `endpoint`, in network byte order.
void ToSocketAddress(const Ipv4Endpoint& endpoint, sockaddr_in& address);
// The endpoint of an AF_INET address; address and port 0 for any other family.
Ipv4Endpoint FromSocketAddress(const sockaddr_in& address);

// Binds `socket` (a descriptor, or a SOCKET) to `local`.
bool BindSocket(std::intptr_t socket, const Ipv4Endpoint& local);
// The address `socket` is bound to.
bool GetSocketName(std::intptr_t socket, Ipv4Endpoint& local);

}  // namespace platform
