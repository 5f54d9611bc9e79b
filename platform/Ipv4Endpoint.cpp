#include "platform/Ipv4Endpoint.h"

namespace platform {

namespace {

constexpr uint32_t kBroadcast = 0xFFFFFFFFu;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The value of `c` as a digit of `base`, or -1.
int DigitValue(char c, int base) {
  int value = -1;
  if (IsDigit(c)) {
    value = c - '0';
  } else if (c >= 'a' && c <= 'f') {
    value = c - 'a' + 10;
  } else if (c >= 'A' && c <= 'F') {
    value = c - 'A' + 10;
  }
  return value < base ? value : -1;
}

// The address forms the classic readers (inet_aton, inet_addr) take: one to
// four numbers joined by dots, each in C notation (0x hexadecimal, a leading
// 0 octal, otherwise decimal), the last filling the bytes that are left;
// white space may end the text and whatever follows it is ignored.
bool ReadClassicAddress(const char* text, uint32_t& address) {
  uint32_t parts[4] = {};
  int count = 0;
  const char* c = text;
  for (;;) {
    if (!IsDigit(*c) || count == 4) {
      return false;
    }
    int base = 10;
    bool digits = false;
    if (*c == '0') {
      base = 8;
      digits = true;  // "0" alone is a number
      ++c;
      if (*c == 'x' || *c == 'X') {
        base = 16;
        digits = false;
        ++c;
      }
    }
    uint64_t number = 0;
    for (int digit = DigitValue(*c, base); digit >= 0; digit = DigitValue(*++c, base)) {
      number = number * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
      if (number > 0xFFFFFFFFu) {
        return false;
      }
      digits = true;
    }
    if (!digits) {
      return false;
    }
    parts[count++] = static_cast<uint32_t>(number);
    if (*c != '.') {
      break;
    }
    ++c;
  }
  if (*c != '\0' && !IsSpace(*c)) {
    return false;
  }
  // Every part but the last is one byte; the last fills what is left.
  const uint32_t lastLimit = count == 1 ? 0xFFFFFFFFu : (0xFFFFFFFFu >> (8 * (count - 1)));
  uint32_t value = 0;
  for (int i = 0; i < count - 1; ++i) {
    if (parts[i] > 0xFF) {
      return false;
    }
    value |= parts[i] << (24 - 8 * i);
  }
  if (parts[count - 1] > lastLimit) {
    return false;
  }
  address = value | parts[count - 1];
  return true;
}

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
  uint32_t parsed = 0;
  if (ReadClassicAddress(text, parsed)) {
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
  uint32_t value = 0;
  if (text == nullptr || !ReadClassicAddress(text, value) || value == kBroadcast) {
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
