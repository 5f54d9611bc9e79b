/*
 * Turns dotted IPv4 text into the system's sockaddr_in and back, and asks the system for either
 * end of a socket. EndOf fills a sockaddr_in and passes it through DottedText and PortOf;
 * IsConnectionBetween calls EndOf once per end. The two aliases absorb the only differences
 * between the systems here, the types of a socket and of an address length.
 */
#include "simulator/SocketCalls.h"

// The system headers each socket interface declares these in.
#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace simulator {

namespace {

#if defined(_WIN32)
using SystemSocket = SOCKET;
using AddressLength = int;
#else
using SystemSocket = int;
using AddressLength = socklen_t;
#endif

}  // namespace

bool MakeAddress(const std::string& address, uint16_t port, sockaddr_in& out) {
  out = sockaddr_in{};
  out.sin_family = AF_INET;
  out.sin_port = htons(port);
  // inet_pton gives 1 only for a full dotted address, so a host name or an empty text gives false,
  // with `out` already cleared and its port set.
  return inet_pton(AF_INET, address.c_str(), &out.sin_addr) == 1;
}

bool IsDottedIpv4(const std::string& address) {
  sockaddr_in parsed;
  return MakeAddress(address, 0, parsed);
}

std::string DottedText(const sockaddr_in& address) {
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address.sin_addr, text, sizeof(text));
  return text;
}

uint16_t PortOf(const sockaddr_in& address) { return ntohs(address.sin_port); }

bool EndOf(NetSocket::Handle socket, bool peer, std::string& address, uint16_t& port) {
  sockaddr_in end{};
  AddressLength length = sizeof(end);
  const auto system = static_cast<SystemSocket>(socket);
  const int result = peer ? getpeername(system, reinterpret_cast<sockaddr*>(&end), &length)
                          : getsockname(system, reinterpret_cast<sockaddr*>(&end), &length);
  // On failure `address` and `port` keep what the caller had in them.
  if (result != 0 || end.sin_family != AF_INET) {
    return false;
  }
  address = DottedText(end);
  port = PortOf(end);
  return true;
}

bool IsConnectionBetween(NetSocket::Handle socket, const std::string& localAddress, int localPort,
                         const std::string& peerAddress, int peerPort) {
  std::string address;
  uint16_t port = 0;
  // The addresses are compared as text, so they must be spelled as inet_ntop writes them. A
  // listening socket can pass this test, but it has no peer and fails the next one.
  if (!EndOf(socket, false, address, port) || address != localAddress || port != localPort) {
    return false;
  }
  return EndOf(socket, true, address, port) && address == peerAddress && port == peerPort;
}

}  // namespace simulator
