// The socket calls BSD sockets and Winsock spell alike, for the socket code
// of both backends: IPv4 endpoints to and from the system's sockaddr_in
// (laid out alike in both), binding, asking a socket's own address,
// connecting, and the last error. A socket is a descriptor or a SOCKET,
// held as std::intptr_t. Private to the platform layer.
#pragma once

#include <cstdint>

#include "platform/Ipv4Endpoint.h"

struct sockaddr_in;

namespace platform {

// An AF_INET address of `endpoint`, in network byte order.
void ToSocketAddress(const Ipv4Endpoint& endpoint, sockaddr_in& address);
// The endpoint of an AF_INET address; address and port 0 for any other family.
Ipv4Endpoint FromSocketAddress(const sockaddr_in& address);

bool BindSocket(std::intptr_t socket, const Ipv4Endpoint& local);
// The address `socket` is bound to.
bool GetSocketName(std::intptr_t socket, Ipv4Endpoint& local);
// True when the connect is made; otherwise LastSocketError tells why (on a
// non-blocking socket usually that it is under way).
bool ConnectSocket(std::intptr_t socket, const Ipv4Endpoint& peer);
// errno, or Winsock's WSAGetLastError.
int LastSocketError();

}  // namespace platform
