#include "platform/Ipv4Endpoint.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace platform {

bool ParseIpv4Address(const char* text, uint32_t& address) {
  in_addr parsed{};
  if (text == nullptr || inet_aton(text, &parsed) == 0) {
    return false;
  }
  const uint32_t value = ntohl(parsed.s_addr);
  if (value == INADDR_NONE) {
    return false;
  }
  address = value;
  return true;
}

std::string FormatIpv4Address(uint32_t address) {
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) + "." +
         std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
}

}  // namespace platform
