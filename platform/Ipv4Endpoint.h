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

// Reads a camera's address, the one reader of it for HTTP, RTSP and the RTP
// and RTCP sender checks: four decimal numbers of 0 to 255 joined by dots,
// none with a leading zero ("0" itself is fine). Every other form that some
// readers take for an address ("127.1", octal "010", "0x7f", one 32-bit
// number, zero-padded "127.000.000.010", text after the address) is refused,
// so that an address text names the same camera everywhere or none at all.
// "255.255.255.255" is refused too: no camera has the broadcast address.
bool ParseIpv4Address(const char* text, uint32_t& address);

// True when the text is an IPv4 address in one of the classic forms (those
// inet_aton reads, or digits and dots alone), so that it must not be
// looked up as a host name: such a text either passes ParseIpv4Address or is
// no usable address.
bool IsNumericAddressText(const char* text);

// Reads an address as the classic inet_addr reads it (dotted numbers, also
// the shorter and the octal or hexadecimal forms), for a local address that
// a caller gives to bind to. False for text that is not an address, and for
// "255.255.255.255", which inet_addr cannot tell from its error value.
bool ParseClassicIpv4Address(const char* text, uint32_t& address);

// Dotted decimal text of an address in host order.
std::string FormatIpv4Address(uint32_t address);

}  // namespace platform
