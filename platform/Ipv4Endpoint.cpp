#include "platform/Ipv4Endpoint.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace platform {

namespace {

constexpr uint32_t kBroadcast = 0xFFFFFFFFu;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool ParseIpv4Address(const char* text, uint32_t& address) {
  if (text == nullptr) {
    return false;
  }
  uint32_t value = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0 && *text++ != '.') {
      return false;
    }
    if (!IsDigit(*text) || (text[0] == '0' && IsDigit(text[1]))) {
      return false;
    }
    uint32_t number = 0;
    for (int digits = 0; IsDigit(*text); ++digits, ++text) {
      number = number * 10 + static_cast<uint32_t>(*text - '0');
      if (digits == 3 || number > 255) {
        return false;
      }
    }
    value = value << 8 | number;
  }
  if (*text != '\0' || value == kBroadcast) {
    return false;
  }
  address = value;
  return true;
}

bool IsNumericAddressText(const char* text) {
  if (text == nullptr || *text == '\0') {
    return false;
  }
  in_addr parsed{};
  if (inet_aton(text, &parsed) != 0) {
    return true;
  }
  for (const char* c = text; *c != '\0'; ++c) {
    if (!IsDigit(*c) && *c != '.') {
      return false;
    }
  }
  return true;
}

bool ParseClassicIpv4Address(const char* text, uint32_t& address) {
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
