// The socket calls BSD sockets and Winsock spell alike, for the simulator's
// two socket backends (simulator/posix, simulator/windows): dotted addresses
// to and from the system's sockaddr_in (laid out alike in both), and the
// two ends of a socket. A socket is a NetSocket::Handle.
#pragma once

#include <cstdint>
#include <string>

#include "simulator/NetSocket.h"

struct sockaddr_in;

namespace simulator {

// An AF_INET address of `address` (dotted) and `port`; false when the text is
// no dotted IPv4 address.
bool MakeAddress(const std::string& address, uint16_t port, sockaddr_in& out);
bool IsDottedIpv4(const std::string& address);
std::string DottedText(const sockaddr_in& address);
uint16_t PortOf(const sockaddr_in& address);

// The address a socket is bound to (`peer` false) or connected to (true).
bool EndOf(NetSocket::Handle socket, bool peer, std::string& address, uint16_t& port);
// True when `socket` is the connection from the local end to the peer's.
bool IsConnectionBetween(NetSocket::Handle socket, const std::string& localAddress, int localPort,
                         const std::string& peerAddress, int peerPort);

}  // namespace simulator
