#include "platform/HttpText.h"

#include <algorithm>
#include <cstring>

#include "platform/Ipv4Endpoint.h"

namespace platform {

namespace {

bool IsTokenCharacter(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  if (c >= 'A' && c <= 'Z') return true;
  if (c >= 'a' && c <= 'z') return true;
  return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != '\0';
}

}  // namespace

bool IsValidHttpTarget(const std::string& target) {
  if (target.empty() || target[0] != '/') {
    return false;
  }
  return std::all_of(target.begin(), target.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte < 0x7F;
  });
}

bool IsValidHttpVerb(const std::string& verb) {
  return !verb.empty() && std::all_of(verb.begin(), verb.end(), [](char c) {
    return IsTokenCharacter(static_cast<unsigned char>(c));
  });
}

bool IsValidHttpHeaderLine(const std::string& line) {
  const std::size_t colon = line.find(':');
  if (colon == 0 || colon == std::string::npos) {
    return false;
  }
  for (std::size_t i = 0; i < colon; ++i) {
    if (!IsTokenCharacter(static_cast<unsigned char>(line[i]))) return false;
  }
  return std::none_of(line.begin() + static_cast<std::ptrdiff_t>(colon), line.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte == '\r' || byte == '\n' || byte == '\0';
  });
}

bool IsValidHttpHost(const std::string& host) {
  constexpr std::size_t kLongestHostName = 253;
  if (host.empty() || host.size() > kLongestHostName) {
    return false;
  }
  const bool plain = std::all_of(host.begin(), host.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
           c == '_' || c == '.';
  });
  uint32_t address = 0;
  return plain && (!IsNumericAddressText(host.c_str()) || ParseIpv4Address(host.c_str(), address));
}

}  // namespace platform
