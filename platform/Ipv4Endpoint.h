// IPv4 addresses and UDP/TCP endpoints in host byte order, free of any
// socket header so that code outside the platform layer can hold them.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

struct Ipv4Endpoint {
  uint32_t address = 0;  // host order: 127.0.0.1 is 0x7F000001
  uint16_t port = 0;     // host order

  bool operator==(const Ipv4Endpoint& other) const {
    return address == other.address && port == other.port;
  }
  bool operator!=(const Ipv4Endpoint& other) const { return !(*this == other); }
};

// Reads an address as the classic inet_addr reads it (dotted numbers, also
// the shorter and the octal or hexadecimal forms). False for text that is not
// an address, and for "255.255.255.255", which inet_addr cannot tell from
// its error value.
bool ParseIpv4Address(const char* text, uint32_t& address);

// Dotted decimal text of an address in host order.
std::string FormatIpv4Address(uint32_t address);

}  // namespace platform
